/*
 * Creates a throwaway certificate authority and a server certificate signed by it, using the
 * openssl program, in a temporary directory that lasts as long as the object. The steps build on
 * each other: the last one needs the authority's files, the server's request and the extensions
 * file.
 */
#include "tests/support/TestCertificates.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "tests/support/Subprocess.hpp"

namespace talvik::test {

namespace {

// Throws unless the command exits with status 0. `arguments` must not be empty, as its first entry
// names the step in the error.
void openssl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"openssl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  if (!Subprocess::run(command)) throw std::runtime_error("openssl " + arguments.front() + " failed");
}

}  // namespace

TestCertificates::TestCertificates() {
  // Together with the process id this keeps directories apart: process 4321 gets names ending in
  // 4321-0, then 4321-1.
  static std::atomic<int> counter{0};
  directory_ = std::filesystem::temp_directory_path() /
               ("talvik-certs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(directory_);
  const auto path = [&](const char* name) { return (directory_ / name).string(); };
  {
    // The enclosing block closes the stream, so the text is on disk before openssl reads it.
    std::ofstream extensions(path("server.ext"));
    extensions << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
  }
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days",
           "2", "-subj", "/CN=Talvik Test CA"});
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("server.key"), "-out", path("server.csr"), "-subj",
           "/CN=localhost"});
  openssl({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
           "-CAcreateserial", "-out", path("server.pem"), "-days", "2", "-extfile", path("server.ext")});
}

TestCertificates::~TestCertificates() {
  // With an error code, remove_all reports a failed removal there instead of throwing from the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace talvik::test
