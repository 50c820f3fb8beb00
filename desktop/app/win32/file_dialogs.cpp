// The system's common item dialogs, shown modally on the calling (main)
// thread in a single-threaded apartment of their own.
#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "core/common/utf16.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/app/win32/com_ptr.hpp"
#include "desktop/app/window_log.hpp"

namespace pexlor::desktop {

namespace {

// CoInitializeEx is counted: each success is matched by one CoUninitialize.
class Apartment {
public:
    // The apartment has to outlive every COM pointer used in it, so the callers below declare it
    // before their dialog: locals go in reverse order, and the dialog is released before
    // CoUninitialize runs.
    Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    ~Apartment() {
        // S_FALSE, the answer when the thread was already in such an apartment, counts as a
        // success and is balanced too. After a failure there is nothing to undo.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// The dialog copies the specs in SetFileTypes; the texts live until then.
struct FilterSpecs {
    // Builds one pattern text per filter, joined by semicolons: the extensions png and jpg give
    // "*.png;*.jpg". Extensions are expected without their dot.
    explicit FilterSpecs(const std::vector<FileFilter>& filters) {
        for (const auto& filter : filters) {
            std::wstring pattern;
            for (const auto& extension : filter.extensions) {
                if (!pattern.empty()) pattern += L';';
                pattern += L"*." + core::utf8_to_wide(extension);
            }
            names.push_back(core::utf8_to_wide(filter.name));
            patterns.push_back(std::move(pattern));
        }
        // A second pass, because the specs hold bare pointers into the strings. Taken while the
        // vectors still grew, they could dangle as soon as a push_back moved the strings.
        for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
    }
    std::vector<std::wstring> names, patterns;
    std::vector<COMDLG_FILTERSPEC> specs;
};

// The part both dialogs share. An empty result means that the user cancelled or that a step
// failed; the caller cannot tell these apart. A failure of Show itself is logged.
std::optional<std::filesystem::path> show(IFileDialog& dialog, const std::string& title, const std::vector<FileFilter>& filters,
                                          FILEOPENDIALOGOPTIONS extra_options) {
    const FilterSpecs specs(filters);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.GetOptions(&options);
    // SetOptions replaces the whole set, so the new flags are added to the dialog's defaults read
    // above. FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which the end
    // of this function asks for, and FOS_NOCHANGEDIR keeps browsing from moving the process's
    // working directory.
    dialog.SetOptions(options | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | extra_options);
    dialog.SetTitle(core::utf8_to_wide(title).c_str());
    if (!specs.specs.empty()) dialog.SetFileTypes(static_cast<UINT>(specs.specs.size()), specs.specs.data());
    // Blocks until the dialog closes; it has no owner window.
    const HRESULT shown = dialog.Show(nullptr);
    // Cancelling is an ordinary answer and stays out of the log.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    if (FAILED(shown)) {
        window_log()->warn("could not show the file dialog \"{}\": error 0x{:08X}", title, static_cast<unsigned>(shown));
        return std::nullopt;
    }
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.put())) || !item) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
    std::filesystem::path chosen(path);
    // The shell allocated this text for the caller, so it is freed here, after the path has taken
    // its own copy.
    CoTaskMemFree(path);
    return chosen;
}

// The class id and the interface id must fit Dialog, since the pointer is filled through an
// untyped void** that the compiler cannot check. On failure the returned pointer is empty, and the
// callers test for that.
template <class Dialog>
ComPtr<Dialog> create_dialog(REFCLSID kind, REFIID iid, const std::string& title) {
    ComPtr<Dialog> dialog;
    if (const HRESULT created = CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, iid, dialog.put_void()); FAILED(created))
        window_log()->warn("could not create the file dialog \"{}\": error 0x{:08X}", title, static_cast<unsigned>(created));
    return dialog;
}

class NativeFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const OpenFileDialog& request) override {
        const Apartment apartment;
        if (!usable(apartment, request.title)) return std::nullopt;
        auto dialog = create_dialog<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog, request.title);
        if (!dialog) return std::nullopt;
        return show(*dialog.get(), request.title, request.filters, FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    }

    std::optional<std::filesystem::path> save_file(const SaveFileDialog& request) override {
        const Apartment apartment;
        if (!usable(apartment, request.title)) return std::nullopt;
        auto dialog = create_dialog<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog, request.title);
        if (!dialog) return std::nullopt;
        dialog->SetFileName(core::utf8_to_wide(request.file_name).c_str());
        // A name typed without an extension gets the filter's first one.
        if (!request.filters.empty() && !request.filters.front().extensions.empty())
            dialog->SetDefaultExtension(core::utf8_to_wide(request.filters.front().extensions.front()).c_str());
        return show(*dialog.get(), request.title, request.filters, FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST);
    }

private:
    // Turns the apartment's result into go or stop, with a warning for each kind of failure. It
    // runs before a dialog is created, because CoCreateInstance needs the thread's apartment in
    // place.
    static bool usable(const Apartment& apartment, const std::string& title) {
        // A thread already in the multi-threaded apartment cannot host the dialog.
        if (apartment.result() == RPC_E_CHANGED_MODE) {
            window_log()->warn("could not show the file dialog \"{}\": the thread is in another COM apartment", title);
            return false;
        }
        if (FAILED(apartment.result())) {
            window_log()->warn("could not show the file dialog \"{}\": error 0x{:08X}", title,
                               static_cast<unsigned>(apartment.result()));
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<FileDialogs> make_native_file_dialogs() { return std::make_unique<NativeFileDialogs>(); }

}  // namespace pexlor::desktop
