// Package signatures: every way a signature file can be wrong, and the real
// minisign tool's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/update/minisign.hpp"
#include "desktop/update/tests/update_fakes.hpp"

namespace pexlor::desktop {
namespace minisign_test {
namespace {

using testing::base64;
using testing::bytes_of;
using testing::TestKey;

// Built once and shared by the tests here; its 4096 bytes are zero apart from the PE marks, so a
// test can change a zero byte without touching those marks.
const std::string kPackage = testing::tiny_pe(4096);

// Changes one bit and keeps the length, so a length check alone cannot catch the change. The text
// must not be empty, since back() needs a last byte.
void flip_last(std::string& bytes) { bytes.back() = static_cast<char>(bytes.back() ^ 0x01); }

// One row of the table. The signature is a function because the key pair exists only once the test
// runs. The defaults describe a failing case: a row giving just a name and a signature uses the
// unchanged package and expects refusal.
struct SignatureCase {
    const char* name;
    std::function<std::string(const TestKey&)> signature;  // Base64 of the file
    std::string package = kPackage;
    bool verifies = false;
};

// The rows that must fail mostly start from a good signature file and spoil one thing. The loop
// checks that verification fails, not which reason it gives.
TEST(Minisign, SignatureCases) {
    const TestKey key;
    // Differs from the signing key in its id and also in its key pair, as TestKey makes a new pair
    // for each object. The next row, "same id, another key", keeps the id and changes just the
    // pair.
    const auto other_id = TestKey("\x08\x07\x06\x05\x04\x03\x02\x01");
    const std::string flipped_package = [] {
        auto bytes = kPackage;
        // Byte 100 lies between the header offset at 0x3C (60) and the PE mark at 0x80 (128), so
        // the package keeps its size and its PE marks and differs in content alone.
        bytes[100] ^= 0x40;
        return bytes;
    }();
    const SignatureCase cases[] = {
        {"Ed signs the bytes", [](const TestKey& k) { return k.signature(kPackage, "Ed"); }, kPackage, true},
        {"ED signs their hash", [](const TestKey& k) { return k.signature(kPackage, "ED"); }, kPackage, true},
        {"signature file with CR LF lines",
         [](const TestKey& k) {
             // The line ends must change inside the file's text, before the outer Base64. The four
             // line feeds of file() become CR LF pairs. A CR left on the trusted comment would
             // count as part of the signed text and break the global signature.
             auto file = k.sign_lines(kPackage).file();
             std::string crlf;
             for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return base64(crlf);
         },
         kPackage, true},
        {"another key's id", [&](const TestKey&) { return other_id.signature(kPackage); }},
        {"same id, another key",
         [](const TestKey&) { return TestKey("\x01\x02\x03\x04\x05\x06\x07\x08").signature(kPackage); }},
        {"a flipped package byte, Ed", [](const TestKey& k) { return k.signature(kPackage, "Ed"); }, flipped_package},
        {"a flipped package byte, ED", [](const TestKey& k) { return k.signature(kPackage, "ED"); }, flipped_package},
        {"a changed trusted comment",
         [](const TestKey& k) {
             // The global signature covers the 64 signature bytes and the trusted comment after
             // its 17-character prefix "trusted comment: ". One added letter leaves the package's
             // own signature valid, so only the check of the global one can refuse this file.
             auto lines = k.sign_lines(kPackage);
             lines.trusted += "x";
             return base64(lines.file());
         }},
        {"a flipped signature byte",
         [](const TestKey& k) {
             // The line is 2 algorithm bytes, 8 id bytes and 64 signature bytes, 74 in all, so its
             // last byte belongs to the signature while algorithm and id stay right.
             auto lines = k.sign_lines(kPackage);
             flip_last(lines.signature_line);
             return base64(lines.file());
         }},
        {"a flipped global signature byte",
         [](const TestKey& k) {
             // The package's signature is still good here; a verifier that stopped after it would
             // accept the file.
             auto lines = k.sign_lines(kPackage);
             flip_last(lines.global);
             return base64(lines.file());
         }},
        {"an unknown algorithm",
         [](const TestKey& k) {
             // "ED" becomes "Ex". Neither signature covers the two algorithm bytes, so they have
             // to be compared on their own.
             auto lines = k.sign_lines(kPackage);
             lines.signature_line[1] = 'x';
             return base64(lines.file());
         }},
        {"the global signature line missing",
         [](const TestKey& k) {
             // file() writes all four lines, so a file with a line missing is put together by hand
             // from the same parts.
             const auto lines = k.sign_lines(kPackage);
             return base64(lines.untrusted + "\n" + base64(lines.signature_line) + "\n" + lines.trusted + "\n");
         }},
        {"the trusted comment line missing",
         [](const TestKey& k) {
             // The global signature now stands third, where the trusted comment belongs.
             const auto lines = k.sign_lines(kPackage);
             return base64(lines.untrusted + "\n" + base64(lines.signature_line) + "\n" + base64(lines.global) + "\n");
         }},
        {"the outer text not Base64", [](const TestKey& k) { return "!" + k.signature(kPackage); }},
        {"the outer text cut short",
         [](const TestKey& k) {
             // Padded Base64 has a length divisible by four; one character less breaks that
             // whatever the text holds.
             auto text = k.signature(kPackage);
             text.pop_back();
             return text;
         }},
        {"a signature line not Base64",
         [](const TestKey& k) {
             // The star goes in before the outer encoding, so the outer text decodes well and the
             // fault shows up only when the second line is decoded.
             const auto lines = k.sign_lines(kPackage);
             return base64(lines.untrusted + "\n*" + base64(lines.signature_line) + "\n" + lines.trusted + "\n" +
                           base64(lines.global) + "\n");
         }},
        {"a short signature line",
         [](const TestKey& k) {
             // 73 bytes instead of 74. Both encode to 100 Base64 characters, so the loss shows in
             // the decoded length and not in the length of the text.
             auto lines = k.sign_lines(kPackage);
             lines.signature_line.pop_back();
             return base64(lines.file());
         }},
        {"empty", [](const TestKey&) { return std::string(); }},
    };
    // Asserted before the loop because each case dereferences it.
    const auto read = read_minisign_key(key.pubkey());
    ASSERT_TRUE(read) << read.error();
    for (const auto& test : cases) {
        const auto verified = verify_minisign(*read, test.signature(key), bytes_of(test.package));
        // The error is read only when there is one; on a result that holds a value, error() must
        // not be called.
        EXPECT_EQ(verified.has_value(), test.verifies) << test.name << (verified ? "" : ": " + verified.error());
    }
}

TEST(Minisign, KeysThatDoNotRead) {
    const TestKey key;
    // 2 algorithm bytes, 8 id bytes and 32 key bytes make 42. The rows below cut this to 41 bytes,
    // swap the first two for "EX" or spoil the encoding around it.
    const std::string key_line = "Ed" + key.key_id + std::string(reinterpret_cast<const char*>(key.public_key), 32);
    const struct {
        const char* name;
        std::string pubkey;
    } cases[] = {
        {"not Base64", "not a key"},
        {"no comment line", base64(base64(key_line) + "\n")},
        {"a short key line", base64("untrusted comment: k\n" + base64(key_line.substr(0, 41)) + "\n")},
        {"another algorithm", base64("untrusted comment: k\n" + base64("EX" + key_line.substr(2)) + "\n")},
        {"the key line not Base64", base64("untrusted comment: k\n#" + base64(key_line) + "\n")},
    };
    for (const auto& test : cases) EXPECT_FALSE(read_minisign_key(test.pubkey)) << test.name;
    // The untouched key must read, or the refusals above would prove nothing.
    EXPECT_TRUE(read_minisign_key(key.pubkey()));
}

// Used only by the test of the real tool, which Windows builds leave out; without the attribute
// they could warn of an unused function. Binary mode keeps the bytes as they are on disk, and a
// file that does not open gives an empty text.
[[maybe_unused]] std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real tool's files, made now: its key pair, its prehashed and its legacy signatures.
TEST(Minisign, TheToolsOwnFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "minisign runs on the build machine; the native suite covers its files";
#else
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("pexlor-minisign-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto package = folder / "pexlor-setup.exe";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // minisign reads the file.
    std::ofstream(package, std::ios::binary) << kPackage;
    // Runs in the folder, so the arguments can use bare file names. The result is the shell's
    // status, and 0 means that both cd and minisign succeeded.
    const auto run = [&](const std::string& arguments) {
        return std::system(("cd '" + folder.string() + "' && minisign " + arguments + " >/dev/null 2>&1").c_str());
    };
    // -W makes a secret key without a password, so the tool does not wait for input.
    ASSERT_EQ(run("-G -W -p key.pub -s key.sec"), 0) << "minisign is in tools/setup/packages.txt";
    // The tool writes the plain key file, whereas read_minisign_key takes the Base64 of the whole
    // file, so the text is encoded first.
    const auto key = read_minisign_key(base64(read_text(folder / "key.pub")));
    ASSERT_TRUE(key) << key.error();

    // The second round signs the same package into the same .minisig name, which is why the
    // signature is read anew after each signing.
    for (const char* mode : {"", "-l"}) {
        ASSERT_EQ(run(std::string("-S ") + mode + " -s key.sec -t 'release 1.2.0' -m pexlor-setup.exe"), 0);
        const auto signature = base64(read_text(folder / "pexlor-setup.exe.minisig"));
        const auto verified = verify_minisign(*key, signature, bytes_of(kPackage));
        EXPECT_TRUE(verified) << mode << ": " << verified.error();
        auto changed = kPackage;
        // The same signature must refuse a package that differs in one bit, so an acceptance above
        // cannot come from a verifier that accepts everything.
        changed[7] ^= 1;
        EXPECT_FALSE(verify_minisign(*key, signature, bytes_of(changed))) << mode;
    }
    std::filesystem::remove_all(folder);
#endif
}

}  // namespace
}  // namespace minisign_test
}  // namespace pexlor::desktop
