// The Windows units of the application: DPAPI, registry reads, the installer's signature check,
// the single-instance probe and hidden program starts.
#include "check.h"

#include "services/desktop/win32/dpapi.h"
#include "services/desktop/win32/installer_signature.h"
#include "services/desktop/win32/process_probe.h"
#include "services/desktop/win32/registry.h"
#include "services/desktop/win32/shell_open.h"

#include <shellapi.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>

namespace {

// The buffer is zeroed and twice MAX_PATH long, so paths somewhat longer than the usual limit fit.
std::wstring ownPath()
{
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return path;
}

// Only builds the path; the file is not created, and a case that writes it deletes it again.
std::wstring tempFile(const wchar_t *name)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp, length) + name;
}

// The new process never runs its own code, so it stays alive until endProcess. This matters when
// the program is this test itself, which would otherwise run all the cases again. If the start
// fails the handles stay null; on success the caller owns both.
PROCESS_INFORMATION startSuspended(const std::wstring &program)
{
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                   CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    return process;
}

// A null handle means that the start failed and there is nothing to end.
void endProcess(PROCESS_INFORMATION &process)
{
    if (!process.hProcess)
        return;
    TerminateProcess(process.hProcess, 0);
    // TerminateProcess returns before the process is gone. The probe case asks about the id right
    // afterwards and needs it to have ended.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace

TEST(dpapiRoundTrip)
{
    // The lengths are explicit where they matter: four letters and three bytes of UTF-8 make 7,
    // and the third text starts with a zero byte that a terminated string would lose. The others
    // are an empty and a long text.
    const std::string secrets[] = {std::string("pass\xe5\xaf\x86", 7), std::string(),
                                   std::string(1, '\0') + "x", std::string(5000, 'k')};
    for (const std::string &plain : secrets) {
        const std::optional<std::string> sealed = Win32Dpapi::seal(plain);
        CHECK(sealed.has_value());
        if (!sealed)
            continue;
        // The readable start of the first text must not show up in the sealed form. Texts under
        // four bytes are exempt, as they cannot contain that word.
        CHECK(sealed->find("pass") == std::string::npos || plain.size() < 4);
        // Compared as optionals, so an empty secret has to come back as an empty text and not as a
        // failure.
        CHECK(Win32Dpapi::unseal(*sealed) == std::optional<std::string>(plain));
    }
}

TEST(dpapiRefusesForeignBlobs)
{
    const std::optional<std::string> sealed = Win32Dpapi::seal("secret");
    CHECK(sealed.has_value());
    CHECK(!Win32Dpapi::unseal(""));
    CHECK(!Win32Dpapi::unseal("not a sealed blob at all"));
    if (sealed) {
        std::string changed = *sealed;
        // XOR with a value other than zero always changes the byte, so the blob certainly differs
        // from the sealed one, while its length stays the same.
        changed[changed.size() - 5] ^= 0x5a;
        CHECK(!Win32Dpapi::unseal(changed));
        // The first half alone must be refused too, as a blob that was cut off while being stored.
        CHECK(!Win32Dpapi::unseal(sealed->substr(0, sealed->size() / 2)));
    }
}

TEST(registryReads)
{
    const std::wstring key = L"Software\\ZOLN\\UnitTest";
    HKEY handle = nullptr;
    // Placed under the current user, where no administrator rights are needed to write.
    CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &handle, nullptr) == ERROR_SUCCESS);
    const std::wstring text = L"Windows 10 Pro \u4e2d";
    // The size is in bytes and includes the terminator: 16 characters and the closing zero make 34
    // bytes.
    RegSetValueExW(handle, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
    // An empty text still stores its terminator, so the value exists with a length of two bytes.
    RegSetValueExW(handle, L"Empty", 0, REG_SZ, reinterpret_cast<const BYTE *>(L""),
                   sizeof(wchar_t));
    const DWORD number = 22631;
    RegSetValueExW(handle, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                   sizeof(number));
    RegCloseKey(handle);

    CHECK(Win32Registry::text(HKEY_CURRENT_USER, key, L"Text") ==
          std::optional<std::wstring>(text));
    // Present but empty differs from missing: here the optional holds an empty text, while the
    // missing value below gives no optional at all.
    CHECK(Win32Registry::text(HKEY_CURRENT_USER, key, L"Empty") ==
          std::optional<std::wstring>(L""));
    CHECK(Win32Registry::dword(HKEY_CURRENT_USER, key, L"Number") == std::optional<DWORD>(number));
    // The readers do not convert. A value of the other type counts as absent, in both directions.
    CHECK(!Win32Registry::text(HKEY_CURRENT_USER, key, L"Number")); // another type
    CHECK(!Win32Registry::dword(HKEY_CURRENT_USER, key, L"Text"));
    CHECK(!Win32Registry::text(HKEY_CURRENT_USER, key, L"Missing"));
    CHECK(!Win32Registry::text(HKEY_CURRENT_USER, key + L"\\Missing", L"Text"));
    // Deletes from the parent key down, since creating UnitTest also created that one where it was
    // absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZOLN");
}

TEST(registryNamesTheSystemForTheUserAgent)
{
    // The values the User-Agent text reads; the system always has a product name.
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const std::optional<std::wstring> product =
        Win32Registry::text(HKEY_LOCAL_MACHINE, key, L"ProductName");
    CHECK(product && product->find(L"Windows") != std::wstring::npos);
    // The key exists here, so it is the value alone that is missing.
    CHECK(!Win32Registry::text(HKEY_LOCAL_MACHINE, key, L"NoSuchValueHere"));
}

// Three kinds of file must come out as invalid: a real program without a signature, a path with no
// file and a text that only has the name of a program. The first relies on this test program being
// unsigned.
TEST(unsignedFilesAreNotTrusted)
{
    const std::wstring plain = tempFile(L"zoln_unsigned.exe");
    CopyFileW(ownPath().c_str(), plain.c_str(), FALSE);
    const InstallerIntegrity::WindowsSignature own = InstallerIntegrity::windowsSignatureOf(plain);
    CHECK(!own.valid);
    CHECK(own.publisher.empty());
    const InstallerIntegrity::WindowsSignature missing =
        InstallerIntegrity::windowsSignatureOf(tempFile(L"zoln_no_such_file.exe"));
    CHECK(!missing.valid);
    const std::wstring text = tempFile(L"zoln_text.exe");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is examined.
    std::ofstream(text.c_str()) << "MZ not a program";
    CHECK(!InstallerIntegrity::windowsSignatureOf(text).valid);
    DeleteFileW(plain.c_str());
    DeleteFileW(text.c_str());
}

#ifdef ZOLN_SIGNED_SAMPLE
namespace {

// The same mapping as for Wine's root drive elsewhere: /tmp/a.exe becomes Z:\tmp\a.exe. It expects
// ASCII.
std::wstring winePath(const char *unixPath)
{
    std::wstring path = L"Z:";
    for (const char *c = unixPath; *c; ++c)
        path.push_back(*c == '/' ? L'\\' : wchar_t(*c));
    return path;
}

// The run's signer as a root of the current user, for as long as the object lives.
class TrustedSigner {
public:
    // Reads the certificate in its binary form and adds it to the user's root store. The context
    // that comes back is kept for the removal. If the store cannot be opened, the context stays
    // null and added() tells the case.
    TrustedSigner()
    {
        std::ifstream file(winePath(ZOLN_SIGNER_CERTIFICATE).c_str(), std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function.
        const std::string der((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
        _store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (_store)
            CertAddEncodedCertificateToStore(
                _store, X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(der.data()),
                DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &_certificate);
    }
    // Undoes the constructor in reverse order: the certificate leaves the store before the store
    // is closed. Either step is skipped if its part never succeeded.
    ~TrustedSigner()
    {
        if (_certificate)
            CertDeleteCertificateFromStore(_certificate); // frees the context too
        if (_store)
            CertCloseStore(_store, 0);
    }
    bool added() const { return _certificate != nullptr; }

private:
    HCERTSTORE _store = nullptr;
    PCCERT_CONTEXT _certificate = nullptr;
};

} // namespace

TEST(signedFilesNameTheirSignerAndBreakWhenChanged)
{
    // Windows refuses a signer whose root it does not trust; Wine does not check the root, so
    // that refusal cannot be seen here: the sample's signer is made a trusted root as on Windows.
    const std::wstring sample = winePath(ZOLN_SIGNED_SAMPLE);
    {
        // Lives to the end of the block, so the changed copy is also examined with the root in
        // place. Its refusal then comes from the changed byte and not from an unknown signer.
        TrustedSigner signer;
        CHECK(signer.added());
        const InstallerIntegrity::WindowsSignature signature =
            InstallerIntegrity::windowsSignatureOf(sample);
        CHECK(signature.valid);
        CHECK_EQ(signature.publisher, std::wstring(L"ZOLN Test Signer"));

        // One byte changed inside the signed code breaks the signature.
        const std::wstring changed = tempFile(L"zoln_changed.exe");
        CopyFileW(sample.c_str(), changed.c_str(), FALSE);
        {
            // Opened for reading and writing together, which keeps the content; writing alone
            // would empty the file. The inner block closes it before the signature is examined.
            std::fstream file(changed.c_str(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(4096);
            const char byte = char(file.get());
            // Reading moved the position one byte on, so it is set back to overwrite the same
            // byte.
            file.seekp(4096);
            file.put(char(byte ^ 0x5a));
        }
        const InstallerIntegrity::WindowsSignature broken =
            InstallerIntegrity::windowsSignatureOf(changed);
        CHECK(!broken.valid);
        CHECK(broken.publisher.empty());
        DeleteFileW(changed.c_str());
    }
}
#endif

TEST(processProbeKnowsThisProgram)
{
    CHECK(Win32Process::isRunningInstanceOfThisProgram(GetCurrentProcessId()));
    CHECK(!Win32Process::imagePath(GetCurrentProcess()).empty());

    // A second copy of this program, suspended, counts as a running instance although it has not
    // executed anything.
    PROCESS_INFORMATION same = startSuspended(ownPath());
    CHECK(same.hProcess != nullptr);
    CHECK(Win32Process::isRunningInstanceOfThisProgram(same.dwProcessId));
    // Kept apart from the structure, to ask about the id after the process has ended.
    const DWORD gone = same.dwProcessId;
    endProcess(same);
    CHECK(!Win32Process::isRunningInstanceOfThisProgram(gone));

    // Alive like the copy above, but with another image, so a live process alone is not enough for
    // a match.
    PROCESS_INFORMATION other = startSuspended(Win32Shell::systemProgram(L"cmd.exe"));
    CHECK(other.hProcess != nullptr);
    CHECK(!Win32Process::isRunningInstanceOfThisProgram(other.dwProcessId));
    endProcess(other);
    CHECK(!Win32Process::isRunningInstanceOfThisProgram(0xfffffff0u));
}

// Builds a command line and lets Windows split it again; each argument must come back unchanged.
// The list holds the hard cases: an empty argument, which vanishes unless quoted, blanks, quotes,
// and backslashes at the end or before a quote.
TEST(argumentsSurviveTheSystemSplit)
{
    const std::wstring arguments[] = {L"plain",
                                      L"",
                                      L"two words",
                                      L"quote\"inside",
                                      L"trailing\\",
                                      L"back\\\\slash \\\"q",
                                      L"https://x.test/a?b=c&d=%20"};
    std::vector<std::wstring> all(std::begin(arguments), std::end(arguments));
    const std::wstring line = Win32Shell::commandLine(L"C:\\Program Files\\x.exe", all);
    int count = 0;
    wchar_t **split = CommandLineToArgvW(line.c_str(), &count);
    CHECK(split != nullptr);
    CHECK_EQ(count, int(all.size()) + 1);
    // The elements are read only if the split succeeded with the expected count, the program plus
    // the arguments.
    if (split && count == int(all.size()) + 1) {
        CHECK_EQ(std::wstring(split[0]), std::wstring(L"C:\\Program Files\\x.exe"));
        // Index 0 of the split is the program, so argument i is found at i + 1.
        for (std::size_t i = 0; i < all.size(); ++i)
            CHECK_EQ_ROW(std::to_string(i), std::wstring(split[i + 1]), all[i]);
    }
    // CommandLineToArgvW returns the pointers and texts in one block, so a single LocalFree
    // releases them all.
    LocalFree(split);
    // An address as the opener gets it stays one bare argument.
    CHECK_EQ(Win32Shell::quotedArgument(L"https://x.test/a?b=c"),
             std::wstring(L"https://x.test/a?b=c"));
}

TEST(hiddenProgramsStartFromTheSystemFolder)
{
    const std::wstring cmd = Win32Shell::systemProgram(L"cmd.exe");
    CHECK(GetFileAttributesW(cmd.c_str()) != INVALID_FILE_ATTRIBUTES);
    CHECK(GetFileAttributesW(Win32Shell::systemProgram(L"rundll32.exe").c_str()) !=
          INVALID_FILE_ATTRIBUTES);
    // The shell ends with the 3 it is given, which shows both that the arguments arrived and that
    // the exit code is passed back.
    const Win32Shell::Run done = Win32Shell::runHidden(cmd, {L"/c", L"exit", L"3"}, 30000);
    CHECK(done.started);
    CHECK(done.exitCode == std::optional<DWORD>(3u));
    const Win32Shell::Run missing = Win32Shell::runHidden(L"C:\\no\\such\\program.exe", {}, 1000);
    CHECK(!missing.started);
    // The folder itself does not exist, so Windows reports a missing path here and not a missing
    // file.
    CHECK_EQ(missing.error, DWORD(ERROR_PATH_NOT_FOUND));
}

CHECK_MAIN
