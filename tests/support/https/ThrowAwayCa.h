#pragma once

#include <string>
#include <vector>

namespace Rivaze::testing {

// A certificate authority made for one test and gone with it, and a server
// certificate it signed for the names given (host names, or IP addresses
// in dotted form), all as PEM files in `folder`. A client that trusts the
// authority's file, and nothing else, trusts the server.
class ThrowAwayCa {
 public:
  ThrowAwayCa(const std::string& folder, const std::vector<std::string>& serverNames);

  // Whether the files were made.
  bool Made() const { return made_; }
  // What a client trusts.
  std::string AuthorityFile() const { return folder_ + "/authority.pem"; }
  std::string CertificateFile() const { return folder_ + "/server.pem"; }
  std::string KeyFile() const { return folder_ + "/server-key.pem"; }

 private:
  std::string folder_;
  bool made_ = false;
};

}  // namespace Rivaze::testing
