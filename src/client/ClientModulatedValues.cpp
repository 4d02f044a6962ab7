// The modulated values of objects and the values of modulation sources, as
// the instrument computes them at the moment it is asked.

#include "client/Client.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

void AddSources(const std::vector<Client::ModulationSource>& sources,
                rdz::GetModulatedValuesAndSourcesRequest& request) {
  for (const auto& [object, source] : sources) {
    auto* specifier = request.add_mod_source_specifier();
    // A source without its object names nothing the instrument knows; it
    // still takes its place, so the answer stays in step with the list.
    specifier->mutable_reference_path()->set_id(object ? object->GetId() : 0);
    specifier->set_mod_source(source);
  }
}

void AddObjects(const std::vector<boost::intrusive_ptr<Object>>& objects,
                rdz::GetModulatedValuesAndSourcesRequest& request) {
  for (const auto& object : objects) {
    request.add_object_path()->set_id(object ? object->GetId() : 0);
  }
}

}  // namespace

bool Client::GetModulatedValues(rdz::GetModulatedValuesAndSourcesRequest& request,
                                std::vector<ModulationSource>* sources,
                                std::vector<float>& object_values,
                                std::vector<float>* source_values) {
  object_values.clear();
  if (source_values != nullptr) source_values->clear();
  if (sources != nullptr) AddSources(*sources, request);
  rdz::GetModulatedValuesAndSourcesResponse response;
  bool answered = false;
  if (const std::shared_ptr<ClientSession> asking = GetSession()) {
    try {
      asking->object_service->GetModulatedValuesAndSources(request, &response,
                                                           request_time_limit_ms.load());
      answered = true;
    } catch (...) {
    }
  }
  // The caller's sources are let go whatever the outcome.
  if (sources != nullptr) sources->clear();
  // Values are matched to what was asked by position: any other count
  // cannot be matched up.
  if (!answered || response.result() != rdz::RESULT_OK ||
      response.object_value_size() != request.object_path_size() ||
      response.mod_source_value_size() != request.mod_source_specifier_size()) {
    return false;
  }
  object_values.assign(response.object_value().begin(), response.object_value().end());
  if (source_values != nullptr) {
    source_values->assign(response.mod_source_value().begin(), response.mod_source_value().end());
  }
  return true;
}

bool Client::GetModulatedValuesAndSources(const std::vector<boost::intrusive_ptr<Object>>& objects,
                                          std::vector<float>& object_values) {
  rdz::GetModulatedValuesAndSourcesRequest request;
  AddObjects(objects, request);
  return GetModulatedValues(request, nullptr, object_values, nullptr);
}

bool Client::GetModulatedValuesAndSources(const std::vector<std::string>& paths,
                                          std::vector<ModulationSource>& sources,
                                          std::vector<float>& object_values,
                                          std::vector<float>& source_values) {
  rdz::GetModulatedValuesAndSourcesRequest request;
  for (const std::string& path : paths) request.add_object_path()->set_path(path);
  return GetModulatedValues(request, &sources, object_values, &source_values);
}

bool Client::GetModulatedValuesAndSources(const std::vector<boost::intrusive_ptr<Object>>& objects,
                                          std::vector<ModulationSource>& sources,
                                          std::vector<float>& object_values,
                                          std::vector<float>& source_values) {
  rdz::GetModulatedValuesAndSourcesRequest request;
  AddObjects(objects, request);
  return GetModulatedValues(request, &sources, object_values, &source_values);
}

}  // namespace Rivaze
