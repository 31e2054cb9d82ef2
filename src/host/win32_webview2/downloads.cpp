#include "host/win32_webview2/downloads.hpp"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/downloads.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/navigation.hpp"
#include "host/win32_webview2/unique_handle.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

using namespace webview2;

namespace {

// One download from its start to its end, owned by the state-change handler
// that the engine's download operation holds.
struct Tracked {
    DownloadHandler handler;  // none for windows without one: the shared placement decides
    std::weak_ptr<DownloadProgress> progress;
    DownloadId id = next_download_id();
    std::optional<url::Url> url;
    EventRegistrationToken token{};
    EventRegistrationToken bytes_token{};
    bool finished = false;
    std::optional<std::filesystem::path> placeholder;  // the empty file we made for it

    ~Tracked();
};

enum class NewFile { Created, Exists, Failed };

// Makes an empty file where nothing is; any object there, a link included, is
// Exists.
NewFile create_new_file(const std::filesystem::path& path) {
    const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::Exists
                                                                           : NewFile::Failed;
    }
    const unique_handle file(made);
    return NewFile::Created;
}

// Only a file that is still empty is ours to remove: what the engine wrote
// stays, whatever its state says.
void remove_if_empty(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0) return;
    DeleteFileW(path.c_str());
}

// A download that ends without the engine's writing leaves no empty file.
Tracked::~Tracked() {
    if (!finished && placeholder) remove_if_empty(*placeholder);
    process_reservations().release(id);
}

std::optional<std::filesystem::path> result_path(ICoreWebView2DownloadOperation* operation) {
    task_string path;
    if (FAILED(operation->get_ResultFilePath(path.put())) || !path || !*path.get())
        return std::nullopt;
    return std::filesystem::path(path.get());
}

DownloadFigures figures_of(ICoreWebView2DownloadOperation* operation) {
    INT64 received = 0, total = -1;
    if (FAILED(operation->get_BytesReceived(&received)) || received < 0) received = 0;
    if (FAILED(operation->get_TotalBytesToReceive(&total))) total = -1;
    return {static_cast<std::uint64_t>(received),
            total > 0 ? std::optional<std::uint64_t>(total) : std::nullopt};
}

void state_changed(const std::shared_ptr<Tracked>& tracked,
                   ICoreWebView2DownloadOperation* operation) {
    if (tracked->finished || !operation) return;
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (FAILED(operation->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return;
    tracked->finished = true;
    // Our empty file goes unless the engine wrote the download into it (a
    // download saved elsewhere after all leaves none behind).
    const auto saved = result_path(operation);
    if (tracked->placeholder && (state != COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED || !saved ||
                                 !same_file_name(*saved, *tracked->placeholder)))
        remove_if_empty(*tracked->placeholder);
    process_reservations().release(tracked->id);
    operation->remove_StateChanged(tracked->token);
    operation->remove_BytesReceivedChanged(tracked->bytes_token);
    if (auto progress = tracked->progress.lock())
        progress->finished(tracked->id, state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                                            ? DownloadEnd::Completed
                                            : DownloadEnd::Failed);
    if (!tracked->handler) return;
    DownloadEvent event = DownloadFinished{tracked->id, tracked->url, saved,
                                           state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED};
    (void)tracked->handler(event);
}

// The engine numbers a taken name in its default folder, and its numbering is
// not ours ("archive (1).tar.gz"): placement starts from the plain name when
// that is what the engine found taken.
std::filesystem::path engine_unnumbered(const std::filesystem::path& proposal) {
    const auto name = name_from_proposal(proposal);
    const auto plain = name ? without_engine_index(*name) : std::nullopt;
    const auto folder = plain ? downloads_folder() : std::nullopt;
    if (!folder) return proposal;
    const auto taken = *folder / path_from_utf8(plain_file_name(*plain, NameRules::Windows));
    if (file_system_presence(taken) != Presence::Taken) return proposal;
    return proposal.parent_path() / path_from_utf8(*plain);
}

void download_starting(const DownloadHandler& handler, ProposedNames proposals,
                       const std::weak_ptr<DownloadProgress>& progress, const DownloadOrigin& origin,
                       ICoreWebView2DownloadStartingEventArgs* args) {
    if (!args) return;
    com_ptr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return;
    auto tracked = std::make_shared<Tracked>();
    tracked->handler = handler;
    tracked->progress = progress;
    task_string uri;
    if (SUCCEEDED(operation->get_Uri(uri.put()))) tracked->url = parse_engine_url(uri.get());
    task_string proposed;
    if (FAILED(args->get_ResultFilePath(proposed.put()))) proposed = task_string();
    std::filesystem::path proposal = proposed ? proposed.get() : L"";
    if (proposals == ProposedNames::EngineNumbered) proposal = engine_unnumbered(proposal);

    std::filesystem::path chosen;
    if (handler) {
        DownloadStarted start{tracked->id, tracked->url, proposal};
        if (origin) origin(start);
        DownloadEvent event = std::move(start);
        if (handler(event) == DownloadDecision::Cancel) {
            args->put_Cancel(TRUE);
            return;
        }
        chosen = std::get<DownloadStarted>(event).destination;
    } else {
        // The engine's own course would not number a taken name: without a
        // place there is no download.
        auto placed = place_download(tracked->id, proposal, tracked->url, native_placement(),
                                     process_reservations());
        if (!placed) {
            args->put_Cancel(TRUE);
            return;
        }
        chosen = std::move(*placed);
    }
    // The engine writes the destination only at the end, replacing whatever
    // is there then: it gets a file we have just made for this download, so
    // that nothing else (the user, a program, another download) takes the
    // name meanwhile, and never a path that held something before.
    const NewFile made = chosen.empty() ? NewFile::Failed : create_new_file(chosen);
    if (chosen.empty() || made == NewFile::Exists ||
        (made == NewFile::Failed && file_system_presence(chosen) == Presence::Taken)) {
        args->put_Cancel(TRUE);
        return;
    }
    if (made == NewFile::Created) tracked->placeholder = chosen;
    if (FAILED(args->put_ResultFilePath(chosen.c_str()))) {
        tracked->finished = true;
        if (tracked->placeholder) remove_if_empty(chosen);
        args->put_Cancel(TRUE);
        return;
    }
    args->put_Handled(TRUE);  // no download UI of the engine's

    // The callback (the tracked record's owner) keeps the record, and with it
    // the reservation; the operation keeps the callback until the download ends.
    auto changed = make_callback<ICoreWebView2StateChangedEventHandler>(
        [tracked](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            state_changed(tracked, sender);
            return S_OK;
        });
    operation->add_StateChanged(changed.get(), &tracked->token);
    auto received = make_callback<ICoreWebView2BytesReceivedChangedEventHandler>(
        [tracked](ICoreWebView2DownloadOperation* sender, IUnknown*) {
            auto counted = tracked->progress.lock();
            if (counted && sender && !tracked->finished)
                counted->progressed(tracked->id, figures_of(sender));
            return S_OK;
        });
    operation->add_BytesReceivedChanged(received.get(), &tracked->bytes_token);
    if (auto counted = progress.lock()) counted->started(tracked->id, figures_of(operation.get()));
}

}  // namespace

ProposedNames propose_in_a_folder_of_ours(const com_ptr<ICoreWebView2>& view) {
    auto view13 = view.query<ICoreWebView2_13>();
    com_ptr<ICoreWebView2Profile> profile;
    if (!view13 || FAILED(view13->get_Profile(profile.put())) || !profile)
        return ProposedNames::EngineNumbered;
    task_string profile_path;
    if (FAILED(profile->get_ProfilePath(profile_path.put())) || !profile_path ||
        !*profile_path.get())
        return ProposedNames::EngineNumbered;
    std::wstring folder =
        (std::filesystem::path(profile_path.get()) / L"Download proposals").native();
    // Runtime 150 raises no DownloadStarting for a folder ending in a separator.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return ProposedNames::EngineNumbered;
    if (FAILED(profile->put_DefaultDownloadFolderPath(folder.c_str())))
        return ProposedNames::EngineNumbered;
    return ProposedNames::Plain;
}

HRESULT watch_downloads(const com_ptr<ICoreWebView2>& view, DownloadHandler handler,
                        ProposedNames proposals, std::weak_ptr<DownloadProgress> progress,
                        std::vector<std::function<void()>>& removers, DownloadOrigin origin) {
    auto view4 = view.query<ICoreWebView2_4>();
    if (!view4) return S_OK;
    auto starting = make_callback<ICoreWebView2DownloadStartingEventHandler>(
        [handler = std::move(handler), proposals, progress = std::move(progress),
         origin = std::move(origin)](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            download_starting(handler, proposals, progress, origin, args);
            return S_OK;
        });
    EventRegistrationToken token{};
    const HRESULT result = view4->add_DownloadStarting(starting.get(), &token);
    if (FAILED(result)) return result;
    auto target = std::make_shared<com_ptr<ICoreWebView2_4>>(std::move(view4));
    removers.push_back([target, token] { (*target)->remove_DownloadStarting(token); });
    return S_OK;
}

}  // namespace plenora::host::win32

namespace plenora::host {

// WebView2 is handed the final path and takes the whole name.
std::size_t download_name_limit() { return name_length_limit; }

// NTFS compares names ordinally, ignoring case; so does this.
bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& left = a.native();
    const std::wstring& right = b.native();
    if (left.size() > INT_MAX || right.size() > INT_MAX) return left == right;
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace plenora::host
