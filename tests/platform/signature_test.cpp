/*
 * Tests Ed25519 key parsing and verify_file_signature, which checks a file against a detached raw
 * 64-byte signature kept beside it in a ".sig" file. The fixture initialises libsodium and makes a
 * temporary folder, and each KeyPair generates its own key. signed_file writes the content with
 * mode 0644 and signs it, and each test then alters one thing: the signer, the content, the
 * signature's length or form, the file's type, its permissions or its owner. Every refusal is
 * checked by its exact reason text.
 */
#include "platform/signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Ed25519PublicKey;
using platform::verify_file_signature;

// A missing file gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& content) {
  // Truncating replaces the whole old content, which the cases use to rewrite a file after it has
  // been signed.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

struct KeyPair {
  Ed25519PublicKey pub{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  KeyPair() { crypto_sign_keypair(pub.data(), secret.data()); }
  // The detached signature is crypto_sign_BYTES raw bytes and does not include the message;
  // nullptr means the signature's length is not wanted back.
  std::string sign(const std::string& data) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), secret.data());
    return sig;
  }
};

class SignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    // libsodium must be initialised before it is used; sodium_init returns -1 only on failure.
    ASSERT_GE(sodium_init(), 0);
    const char* t = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path; mkdtemp fills in the XXXXXX and creates the
    // folder.
    std::string tmpl = std::string(t != nullptr && t[0] == '/' ? t : "/tmp") + "/ombra-signature-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing when the folder is already gone.
    fs::remove_all(dir_, ec);
  }

  // A file of `content` with its signature by `key` beside it.
  std::string signed_file(const std::string& name, const std::string& content, const KeyPair& key) {
    const std::string path = dir_ + "/" + name;
    write_file(path, content);
    ::chmod(path.c_str(), 0644);
    write_file(path + ".sig", key.sign(content));
    return path;
  }

  std::expected<void, std::string> verify(const std::string& path, const KeyPair& key) {
    return verify_file_signature(path, path + ".sig", key.pub);
  }

  std::string dir_;
  KeyPair key_;
};

TEST(PublicKey, ParsesSixtyFourHexDigits) {
  const std::string hex = "b171ffad9795480835a8c95cc9ddbb08d6d70f55a6b08e44f6b82b7d412d1101";
  const auto key = platform::parse_ed25519_public_key(hex);
  ASSERT_TRUE(key.has_value()) << key.error();
  // The first two hex digits give byte 0 and the last two give byte 31.
  EXPECT_EQ((*key)[0], 0xb1);
  EXPECT_EQ((*key)[31], 0x01);
  std::string upper = hex;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-case digits parse to the same key.
  EXPECT_EQ(platform::parse_ed25519_public_key(upper), key);

  // Each bad input is refused: empty, 63 or 65 digits, a leading space, a non-hex letter, an
  // embedded newline. The key must be exactly 64 characters, all of them hex.
  for (const std::string& bad :
       std::vector<std::string>{std::string(""), hex.substr(1), hex + "0", " " + hex.substr(1), hex.substr(0, 63) + "g",
                                hex.substr(0, 62) + "\n1", std::string(64, 'x')}) {
    EXPECT_FALSE(platform::parse_ed25519_public_key(bad).has_value()) << bad;
  }
}

TEST_F(SignatureTest, AcceptsTheSignersSignature) {
  EXPECT_TRUE(verify(signed_file("small", "#!/bin/sh\necho hi\n", key_), key_).has_value());
  EXPECT_TRUE(verify(signed_file("empty", "", key_), key_).has_value());
  // Larger than one read, and not a multiple of it.
  std::string big(3 * 65536 + 17, '\0');
  // i * 7 cut down to a char gives varied bytes, NUL among them, so the content is not uniform.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  EXPECT_TRUE(verify(signed_file("big", big, key_), key_).has_value());
}

TEST_F(SignatureTest, RefusesAnythingElse) {
  KeyPair other;
  std::string big(200000, 'a');
  struct Case {
    const char* name;
    std::function<std::string()> make;  // returns the file's path
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"other signer", [&] { return signed_file("a", "content", other); },
       "the signature does not match the publisher's key"},
      {"last byte changed",
       [&] {
         const std::string p = signed_file("b", big, key_);
         // big is captured by reference and changed only after signing, so the signature covers
         // the old last byte.
         big.back() = 'b';
         write_file(p, big);
         return p;
       },
       "the signature does not match the publisher's key"},
      {"byte appended",
       [&] {
         const std::string p = signed_file("c", "content", key_);
         std::ofstream(p, std::ios::app) << "x";
         return p;
       },
       "the signature does not match the publisher's key"},
      {"truncated",
       [&] {
         const std::string p = signed_file("d", "content", key_);
         fs::resize_file(p, 3);
         return p;
       },
       "the signature does not match the publisher's key"},
      {"signature of 63 bytes",
       [&] {
         const std::string p = signed_file("e", "content", key_);
         // A signature of the wrong length is reported as malformed, not as a mismatch.
         fs::resize_file(p + ".sig", 63);
         return p;
       },
       "the signature is malformed (it must be 64 bytes)"},
      {"signature of 65 bytes",
       [&] {
         const std::string p = signed_file("f", "content", key_);
         // A trailing newline, as a text editor might add, makes 65 bytes.
         std::ofstream(p + ".sig", std::ios::app) << "\n";
         return p;
       },
       "the signature is malformed (it must be 64 bytes)"},
      {"signature as hex text",
       [&] {
         const std::string p = signed_file("g", "content", key_);
         const std::string raw = read_file(p + ".sig");
         // Hex text doubles the length to 128 characters; sodium_bin2hex also writes a terminating
         // NUL, hence the extra byte and the pop_back.
         std::string hex(raw.size() * 2 + 1, '\0');
         sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
         hex.pop_back();
         write_file(p + ".sig", hex);
         return p;
       },
       "the signature is malformed (it must be 64 bytes)"},
      {"no signature",
       [&] {
         const std::string p = signed_file("h", "content", key_);
         fs::remove(p + ".sig");
         return p;
       },
       "cannot open the signature: No such file or directory (os error 2)"},
      {"no file", [&] { return dir_ + "/missing"; },
       "cannot open the installer: No such file or directory (os error 2)"},
      {"symbolic link",
       [&] {
         const std::string p = signed_file("i", "content", key_);
         fs::rename(p, p + ".target");
         // A link is refused even though its target is a properly signed file.
         fs::create_symlink(p + ".target", p);
         return p;
       },
       "cannot open the installer: Too many levels of symbolic links (os error 40)"},
      {"directory",
       [&] {
         const std::string p = dir_ + "/j";
         fs::create_directory(p);
         // The signature covers empty content, so only the folder's type can cause the refusal.
         write_file(p + ".sig", key_.sign(""));
         return p;
       },
       "the installer is not a regular file"},
      {"group-writable",
       [&] {
         const std::string p = signed_file("k", "content", key_);
         ::chmod(p.c_str(), 0664);
         return p;
       },
       "the installer is writable by other users"},
      {"world-writable",
       [&] {
         const std::string p = signed_file("l", "content", key_);
         ::chmod(p.c_str(), 0646);
         return p;
       },
       "the installer is writable by other users"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    const auto r = verify(path, key_);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.reason);
  }
}

TEST_F(SignatureTest, FileOwnedBySomeoneElseIsRefused) {
  // Only root can give a file to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  const std::string path = signed_file("foreign", "content", key_);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const auto r = verify(path, key_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the installer is not owned by the current user");
}

TEST_F(SignatureTest, AcceptsSignaturesMadeWithOpenssl) {
  // The publisher may sign with `openssl pkeyutl -rawin`; the result is the same raw form.
  const std::string keys = std::string(OMBRA_SOURCE_DIR) + "/tests/updater/keys";
  const std::string pem = keys + "/test_publisher_ed25519.pem";
  const std::string path = dir_ + "/setup.bin";
  write_file(path, "an installer signed by openssl\n");
  ::chmod(path.c_str(), 0644);
  const std::string cmd =
      "openssl pkeyutl -sign -rawin -inkey '" + pem + "' -in '" + path + "' -out '" + path + ".sig' 2>/dev/null";
  // Skipped when openssl is absent or cannot sign Ed25519 raw input.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot sign Ed25519 here";
  std::ifstream in(keys + "/test_publisher_ed25519.pub.hex");
  std::string hex;
  in >> hex;
  const auto key = platform::parse_ed25519_public_key(hex);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(verify_file_signature(path, path + ".sig", *key).has_value());
  KeyPair other;
  // The same signature checked against an unrelated key must fail.
  EXPECT_FALSE(verify_file_signature(path, path + ".sig", other.pub).has_value());
}

}  // namespace
