#pragma once

#include <filesystem>
#include <string>

namespace talvik::test {

// A throw-away certificate authority and a server certificate it signed, made
// with the openssl tool in a fresh temporary directory that goes with the object.
// The server certificate names "localhost" only, so a client that connects to
// 127.0.0.1 sees a host name mismatch.
class TestCertificates {
public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  std::string caFile() const { return (directory_ / "ca.pem").string(); }
  std::string certificateFile() const { return (directory_ / "server.pem").string(); }
  std::string keyFile() const { return (directory_ / "server.key").string(); }

private:
  std::filesystem::path directory_;
};

}  // namespace talvik::test
