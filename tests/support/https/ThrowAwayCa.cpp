/*
 * Makes the authority and server certificates with OpenSSL: two fresh P-256 keys, a self-signed
 * authority marked as a CA, and a server certificate it signs naming every given name. Each step
 * checks its result and returns early on failure, leaving made_ false and perhaps some files
 * unwritten. Keys and certificates live in unique_ptrs with OpenSSL's free functions, so every
 * early return releases them.
 */
#include "support/https/ThrowAwayCa.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace Rivaze::testing {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

Key NewKey() { return Key(EVP_EC_gen("P-256")); }

// With issuer and subject in the context, values such as "hash" and "keyid:always" can be worked
// out from their keys; the local extension is freed whether or not adding it worked.
bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `key` named `commonName`, valid from an hour ago for a
// day; self-issued when `issuer` is null.
Certificate NewCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer) {
  Certificate certificate(X509_new());
  if (!certificate) return nullptr;
  X509* c = certificate.get();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Offsets are seconds from now; starting an hour back keeps a slightly skewed clock from finding
  // the certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(c, key);
  return certificate;
}

bool WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  // Given a certificate, writes it; otherwise writes the key, unencrypted.
  const bool written = certificate != nullptr ? PEM_write_X509(file, certificate) == 1
                                              : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0,
                                                                     nullptr, nullptr) == 1;
  return std::fclose(file) == 0 && written;
}

}  // namespace

ThrowAwayCa::ThrowAwayCa(const std::string& folder, const std::vector<std::string>& serverNames)
    : folder_(folder) {
  const Key authorityKey = NewKey();
  const Key serverKey = NewKey();
  // The first name becomes the server's common name, so an empty list makes nothing.
  if (!authorityKey || !serverKey || serverNames.empty()) return;
  const Certificate authority =
      NewCertificate(authorityKey.get(), "Throw-away test authority", 1, nullptr);
  if (!authority) return;
  X509* a = authority.get();
  // The subject key identifier set here is what "keyid:always" on the server certificate takes as
  // its authority key identifier.
  if (!AddExtension(a, a, NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(a, a, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(a, a, NID_subject_key_identifier, "hash") ||
      X509_sign(a, authorityKey.get(), EVP_sha256()) == 0)
    return;

  const Certificate server = NewCertificate(serverKey.get(), serverNames[0].c_str(), 2, a);
  if (!server) return;
  std::string alternatives;
  for (const auto& name : serverNames) {
    in_addr address{};
    alternatives += alternatives.empty() ? "" : ",";
    alternatives += (::inet_pton(AF_INET, name.c_str(), &address) == 1 ? "IP:" : "DNS:") + name;
  }
  X509* s = server.get();
  if (!AddExtension(s, a, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(s, a, NID_subject_alt_name, alternatives) ||
      !AddExtension(s, a, NID_ext_key_usage, "serverAuth") ||
      !AddExtension(s, a, NID_authority_key_identifier, "keyid:always") ||
      X509_sign(s, authorityKey.get(), EVP_sha256()) == 0)
    return;

  // The chain stops at the first failed write, leaving later files unwritten.
  made_ = WritePem(AuthorityFile(), a, nullptr) && WritePem(CertificateFile(), s, nullptr) &&
          WritePem(KeyFile(), nullptr, serverKey.get());
}

}  // namespace Rivaze::testing
