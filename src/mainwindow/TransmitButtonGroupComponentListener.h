#pragma once

namespace Rivaze::Rerur {

// What the send and receive buttons ask for. The main window carries the
// transfers out; the two "All Data" calls come from its menu, not a button.
class TransmitButtonGroupComponentListener {
 public:
  virtual ~TransmitButtonGroupComponentListener() = default;
  virtual void OnSendSelectedPrograms() = 0;
  virtual void OnSendAllPrograms() = 0;
  virtual void OnSendFavorites() = 0;
  virtual void OnSendGlobalSettings() = 0;
  virtual void OnSendAllData() = 0;
  virtual void OnReceiveSelectedPrograms() = 0;
  virtual void OnReceiveAllPrograms() = 0;
  virtual void OnReceiveFavorites() = 0;
  virtual void OnReceiveGlobalSettings() = 0;
  virtual void OnReceiveAllData() = 0;
};

}  // namespace Rivaze::Rerur
