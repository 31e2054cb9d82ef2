/*
 * Simulates the WebView2 engine in memory, so host code can run against it without a browser. The
 * environment makes controllers, each with a web view, and these report to the one current Engine,
 * which logs calls, supplies scripted failures by method name and delivers completions at once or
 * later. Host code registers handlers on a view; the test then raises events through functions
 * such as navigation_starting, which build the arguments and invoke those handlers. An Engine must
 * be current before any of these objects is used, and posted work runs only while its thread pumps
 * messages.
 */
#include "fake_engine.hpp"

#include <objidl.h>

#include <cstring>
#include <fstream>

#include "host/win32_webview2/wide.hpp"

namespace plenora::testing::fake_webview2 {

// A function-local static is initialised on first use, so the count is ready whatever order other
// units initialise their statics in.
std::atomic<long>& live_objects() {
    static std::atomic<long> count{0};
    return count;
}

std::string narrow_text(const wchar_t* text) { return text ? host::win32::narrow(text) : ""; }

// Allocates with the COM task allocator, as callers of engine getters free such strings with
// CoTaskMemFree. The extra character is the terminator: "abc" takes 8 bytes. Returns null when the
// allocation fails.
LPWSTR task_copy(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

// ---- Engine ----

Engine*& Engine::current() {
    // Returned by reference so that the pointer can be assigned through the call. It starts as
    // null.
    static Engine* engine = nullptr;
    return engine;
}

// The window holds a raw pointer to this engine, so it must not outlive it. Jobs still queued are
// dropped without being run.
Engine::~Engine() {
    if (poster_) DestroyWindow(poster_);
}

LRESULT CALLBACK Engine::poster_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
        auto* engine = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (engine && !engine->posted_.empty()) {
            // The job is taken off the queue before it runs, because it may post further jobs, as
            // Navigate's does, or pump messages and so re-enter this procedure.
            auto job = std::move(engine->posted_.front());
            engine->posted_.pop_front();
            job();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Looks up the scripted result for a method. A missing row or a success code gives plain S_OK and
// leaves the logging to the caller; a failure is logged here. With E_FAIL set for "Navigate", the
// log gets "failed Navigate" and the method returns E_FAIL before changing anything.
HRESULT Engine::answer(const std::string& method) {
    check_thread();
    const auto row = results.find(method);
    if (row == results.end() || SUCCEEDED(row->second)) return S_OK;
    record("failed " + method);
    return row->second;
}

// In synchronous mode the handler runs before the engine method has returned, so host code must
// cope with being re-entered. Otherwise the job waits for the message loop.
void Engine::complete(std::function<void()> job) {
    if (completion == Completion::Synchronous) {
        job();
        return;
    }
    post(std::move(job));
}

void Engine::post(std::function<void()> job) {
    // The window is made on the first post and belongs to the thread that makes it, so that
    // thread's message loop runs the jobs.
    if (!poster_) {
        WNDCLASSW klass{};
        klass.lpfnWndProc = poster_proc;
        klass.hInstance = GetModuleHandleW(nullptr);
        klass.lpszClassName = L"PlenoraFakeEnginePoster";
        RegisterClassW(&klass);  // a second registration fails harmlessly
        poster_ = CreateWindowExW(0, klass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  klass.hInstance, nullptr);
        SetWindowLongPtrW(poster_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Each job gets one message and each message runs one job from the front, which keeps jobs in
    // posting order.
    posted_.push_back(std::move(job));
    PostMessageW(poster_, WM_APP, 0, 0);
}

// Finds the first logged call at or after from that starts with prefix, or -1. "put_Bounds"
// matches "put_Bounds 800x600". Passing the last hit plus one finds the next, which lets a test
// check the order of calls.
int Engine::find(const std::string& prefix, int from) const {
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
        if (calls[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}

// ---- Environment ----

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    Engine& engine = *Engine::current();
    // Creation can fail in two ways. A scripted result fails the call itself and the handler is
    // never invoked; controller_result lets the call succeed and reports the failure to the
    // handler with a null controller.
    if (const HRESULT failed = engine.answer("CreateCoreWebView2Controller"); FAILED(failed))
        return failed;
    engine.record("CreateCoreWebView2Controller");
    auto done = com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    const HRESULT result = engine.controller_result;
    com_ptr<Controller> controller;
    if (SUCCEEDED(result)) {
        controller = make<Controller>(make<WebView>(this));
        controller->parent = parent;
        // The environment keeps its own reference, so the controller stays reachable until
        // forget().
        controllers.push_back(controller.share());
    }
    // std::function needs a copyable callable, so the two owning pointers are moved into
    // shared_ptr holders that the lambda can copy.
    auto shared_done = std::make_shared<decltype(done)>(std::move(done));
    auto shared_controller = std::make_shared<com_ptr<Controller>>(std::move(controller));
    engine.complete([shared_done, shared_controller, result] {
        (*shared_done)->Invoke(result, shared_controller->get());
    });
    return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    *response = nullptr;
    if (const HRESULT failed = Engine::current()->answer("CreateWebResourceResponse");
        FAILED(failed))
        return failed;
    auto made = make<Response>();
    made->status = status;
    made->reason = narrow_text(reason);
    made->headers = narrow_text(headers);
    if (content) {
        char buffer[4096];
        ULONG read = 0;
        LARGE_INTEGER start{};
        // The writer may have left the stream position at the end, so reading starts by going
        // back. A body of 5000 bytes arrives as 4096, then 904, and a read of zero bytes ends the
        // loop.
        content->Seek(start, STREAM_SEEK_SET, nullptr);
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
            made->body.append(buffer, read);
    }
    *response = made.release();
    return S_OK;
}

// Handlers are dropped explicitly because the host may still hold the view, and those handlers may
// in turn hold host objects. This must come before the reset, after which the view can't be
// reached from here.
void Environment::forget() {
    for (auto& controller : controllers) {
        if (controller->view()) controller->view()->drop_handlers();
        controller->view().reset();
    }
    controllers.clear();
}

// ---- Controller ----

HRESULT Controller::put_IsVisible(BOOL v) {
    Engine::current()->check_thread();
    visible = v;
    Engine::current()->record(std::string("put_IsVisible ") + (v ? "1" : "0"));
    return S_OK;
}

// Only the size is logged; the position is kept in bounds. A rectangle of 10, 20, 810, 620 is
// logged as "put_Bounds 800x600".
HRESULT Controller::put_Bounds(RECT r) {
    Engine::current()->check_thread();
    bounds = r;
    Engine::current()->record("put_Bounds " + std::to_string(r.right - r.left) + "x" +
                              std::to_string(r.bottom - r.top));
    return S_OK;
}

// Focus moves are counted and not logged, so they don't show up between the calls a test searches.
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
    Engine::current()->check_thread();
    ++focus_moves;
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    Engine::current()->check_thread();
    ++position_notes;
    return S_OK;
}

// Events raised after this reach no handler, but the view itself stays. Repeated calls are allowed
// and counted.
HRESULT Controller::Close() {
    Engine::current()->check_thread();
    ++closes;
    Engine::current()->record("Controller.Close");
    if (view_) view_->drop_handlers();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** out) {
    *out = nullptr;
    // The caller's pointer is already null at this point, so a scripted failure leaves nothing
    // stale in it. On success the caller gets a reference of its own and the controller keeps its
    // one.
    if (const HRESULT failed = Engine::current()->answer("get_CoreWebView2"); FAILED(failed))
        return failed;
    *out = view_.share().release();
    return S_OK;
}

// ---- Web view ----

bool WebView::answers(REFIID riid) const {
    return IsEqualGUID(riid, ICoreWebView2::uuid) || IsEqualGUID(riid, ICoreWebView2_2::uuid) ||
           IsEqualGUID(riid, ICoreWebView2_3::uuid) || IsEqualGUID(riid, ICoreWebView2_4::uuid);
}

// The profile belongs to the environment, so views of one environment share it, and a download
// folder set through one view holds for the others.
HRESULT WebView::get_Profile(ICoreWebView2Profile** out) {
    *out = nullptr;
    if (const HRESULT failed = Engine::current()->answer("get_Profile"); FAILED(failed))
        return failed;
    *out = environment_->profile.share().release();
    return S_OK;
}

HRESULT Profile::put_DefaultDownloadFolderPath(LPCWSTR path) {
    if (const HRESULT failed = Engine::current()->answer("put_DefaultDownloadFolderPath");
        FAILED(failed))
        return failed;
    default_download_folder = path ? path : L"";
    Engine::current()->record("put_DefaultDownloadFolderPath " + narrow_text(path));
    return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
    *out = nullptr;
    if (const HRESULT failed = Engine::current()->answer("get_Settings"); FAILED(failed))
        return failed;
    *out = settings.share().release();
    return S_OK;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    Engine& engine = *Engine::current();
    if (const HRESULT failed = engine.answer("Navigate"); FAILED(failed)) return failed;
    // As the engine does, after the call has returned: NavigationStarting,
    // then NavigationCompleted, also for a navigation the handler cancelled.
    auto view = std::make_shared<com_ptr<WebView>>(com_ptr<WebView>::retain(this));
    // The address is copied because the caller's string need not live until the job runs. This
    // uses post() and not complete(), so navigation events come later even in synchronous mode,
    // and the log entry below is written before them.
    engine.post([view, target = std::wstring(uri ? uri : L"")] {
        (*view)->navigation_starting(target);
        // Posted from inside the first job, so work already queued runs between the two events.
        Engine::current()->post([view] { (*view)->navigation_completed(); });
    });
    engine.record("Navigate " + narrow_text(uri));
    return S_OK;
}

HRESULT WebView::Reload() {
    Engine::current()->check_thread();
    // closed is set by process_failed() when the browser process has exited. From then on a reload
    // is refused and not counted.
    if (closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    ++reloads;
    Engine::current()->record("Reload " + narrow_text(source.c_str()));
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    Engine& engine = *Engine::current();
    if (const HRESULT failed = engine.answer("AddScriptToExecuteOnDocumentCreated");
        FAILED(failed))
        return failed;
    scripts.push_back(script ? script : L"");
    engine.record("AddScript " + narrow_text(script));
    auto done =
        std::make_shared<com_ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>(
            com_ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(
                handler));
    const HRESULT result = engine.script_result;
    // The identifier is the script's position counted from one, so the first is "1". It is fixed
    // now because further scripts may be added before a posted completion runs. The script stays
    // in the list even when script_result is a failure.
    const std::wstring id = std::to_wstring(scripts.size());
    engine.complete([done, result, id] {
        Engine::current()->record("AddScript completed");
        (*done)->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr);
    });
    return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
    if (const HRESULT failed = Engine::current()->answer("AddWebResourceRequestedFilter");
        FAILED(failed))
        return failed;
    filters.push_back(uri ? uri : L"");
    Engine::current()->record("AddWebResourceRequestedFilter " + narrow_text(uri));
    return S_OK;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** out) {
    *out = com_ptr<ICoreWebView2Environment>::retain(environment_).release();
    return S_OK;
}

// The event name forms both the key for a scripted failure and the log entry, such as
// "add_NavigationStarting". The token is written only on success and is what remove() needs later.
HRESULT WebView::add(const char* event, IUnknown* handler, EventRegistrationToken* token) {
    if (const HRESULT failed = Engine::current()->answer(std::string("add_") + event);
        FAILED(failed))
        return failed;
    token->value = next_token_++;
    handlers_[token->value] = Registration{event, com_ptr<IUnknown>::retain(handler)};
    Engine::current()->record(std::string("add_") + event);
    return S_OK;
}

// Removing an unknown or already removed token changes nothing and still succeeds.
HRESULT WebView::remove(EventRegistrationToken token) {
    Engine::current()->check_thread();
    handlers_.erase(token.value);
    return S_OK;
}

bool WebView::listens(const std::string& event) const {
    for (const auto& [token, registration] : handlers_)
        if (registration.event == event) return true;
    return false;
}

// Returns a snapshot with its own references, so a handler may remove itself or others while the
// event is raised. One removed by an earlier handler is still called for that event.
template <class Handler>
std::vector<com_ptr<Handler>> WebView::handlers(const std::string& event) const {
    std::vector<com_ptr<Handler>> found;
    for (const auto& [token, registration] : handlers_)
        if (registration.event == event)
            found.push_back(registration.handler.template query<Handler>());
    return found;
}

bool WebView::navigation_starting(const std::wstring& uri, bool redirected, bool user) {
    // A redirect keeps the number of the navigation it belongs to: a first navigation is 1, its
    // redirect 1, the next navigation 2. A redirect with none before it starts a number of its
    // own.
    if (!redirected || navigation_id_ == 0) ++navigation_id_;
    auto args = make<NavigationArgs>(uri, redirected, user, navigation_id_);
    for (auto& handler :
         handlers<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting"))
        handler->Invoke(this, args.get());
    // A cancelled navigation leaves the old address in place, so a later reload is logged with
    // that one.
    if (!args->cancel) source = uri;
    return args->cancel != FALSE;
}

WebView::NewWindowResult WebView::new_window_requested(const std::wstring& uri, Features features,
                                                       Requester requester) {
    auto args = make<NewWindowArgs>(uri, features, std::move(requester));
    for (auto& handler :
         handlers<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested"))
        handler->Invoke(this, args.get());
    NewWindowResult result;
    result.handled = args->handled != FALSE;
    result.new_window = args->new_window.share();
    // -1 means that no handler took a deferral, 0 that one was taken and is still open. The
    // arguments go along in the result, so a test can look again after a later completion.
    result.deferral_completions = args->deferral ? args->deferral->completed : -1;
    result.args = std::move(args);
    return result;
}

void WebView::document_title_changed(std::wstring new_title) {
    // Set before the handlers run, since they get no arguments and have to read the title from the
    // view.
    title = std::move(new_title);
    for (auto& handler :
         handlers<ICoreWebView2DocumentTitleChangedEventHandler>("DocumentTitleChanged"))
        handler->Invoke(this, nullptr);
}

void WebView::window_close_requested() {
    for (auto& handler :
         handlers<ICoreWebView2WindowCloseRequestedEventHandler>("WindowCloseRequested"))
        handler->Invoke(this, nullptr);
}

void WebView::navigation_completed() {
    for (auto& handler :
         handlers<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted"))
        handler->Invoke(this, nullptr);
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // Only the exit of the browser process closes the view. The flag is set first, so a handler
    // that tries to reload at once is already refused.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) closed = true;
    auto args = make<ProcessFailedArgs>(kind);
    for (auto& handler : handlers<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed"))
        handler->Invoke(this, args.get());
}

com_ptr<Response> WebView::resource_requested(const std::wstring& uri) {
    bool filtered = false;
    for (const auto& filter : filters) {
        // A filter counts up to its first star, so "app:*" matches addresses starting with "app:".
        // Without a star the whole filter serves as the prefix, and a leading star matches
        // everything.
        const std::wstring prefix = filter.substr(0, filter.find(L'*'));
        if (uri.rfind(prefix, 0) == 0) filtered = true;
    }
    if (!filtered) return {};
    auto args = make<ResourceArgs>(uri);
    for (auto& handler :
         handlers<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested"))
        handler->Invoke(this, args.get());
    if (!args->response) return {};
    // The cast relies on the handler having used a response from this fake's
    // CreateWebResourceResponse. An object of another class must not be set here.
    auto* response = static_cast<Response*>(args->response.get());
    return com_ptr<Response>::retain(response);
}

com_ptr<DownloadArgs> WebView::download_starting(const std::wstring& uri,
                                                 const std::wstring& proposal,
                                                 com_ptr<DownloadOperation>* operation,
                                                 INT64 total_bytes) {
    // The proposal is the path until a handler chooses another. The operation is shared with the
    // arguments, and the caller gets it only after the handlers have run; pass null if it isn't
    // wanted.
    auto made = make<DownloadOperation>(uri);
    made->result_path = proposal;
    made->total_bytes = total_bytes;
    auto args = make<DownloadArgs>(made.share(), proposal);
    for (auto& handler : handlers<ICoreWebView2DownloadStartingEventHandler>("DownloadStarting"))
        handler->Invoke(this, args.get());
    if (operation) *operation = std::move(made);
    return args;
}

void DownloadOperation::change_state(COREWEBVIEW2_DOWNLOAD_STATE to) {
    state = to;
    // The listeners are copied first, because a handler may unregister while it is being called.
    // The new state is already set, as handlers can only read it from the operation.
    std::vector<com_ptr<ICoreWebView2StateChangedEventHandler>> listeners;
    for (const auto& [token, handler] : handlers) listeners.push_back(handler.share());
    for (auto& handler : listeners) handler->Invoke(this, nullptr);
}

void DownloadOperation::receive(INT64 received) {
    // This is the total so far, not an increment, and it is not checked against total_bytes.
    bytes_received = received;
    std::vector<com_ptr<ICoreWebView2BytesReceivedChangedEventHandler>> listeners;
    for (const auto& [token, handler] : bytes_handlers) listeners.push_back(handler.share());
    for (auto& handler : listeners) handler->Invoke(this, nullptr);
}

// Writes beside the target and then renames, so the final path doesn't show a half-written file.
// The inner scope closes the stream before the move, which flushes the bytes and frees the file.
// The state changes last, so a handler told of completion finds the file in place; on failure the
// partial file is deleted and the download counts as interrupted.
bool DownloadOperation::complete_with(const std::string& bytes) {
    const std::wstring partial = result_path + L".crdownload";
    bool written = false;
    {
        std::ofstream out(partial.c_str(), std::ios::binary);
        written = static_cast<bool>(out << bytes);
    }
    written =
        written && MoveFileExW(partial.c_str(), result_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!written) DeleteFileW(partial.c_str());
    change_state(written ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                         : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    return written;
}

HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* view) {
    // The engine refuses, for example, a web view that has navigated already
    // or comes from another environment.
    if (const HRESULT failed = Engine::current()->answer("put_NewWindow"); FAILED(failed))
        return failed;
    // Counts accepted calls only; a scripted refusal returns before this and leaves the earlier
    // window in place.
    ++new_window_puts;
    new_window = com_ptr<ICoreWebView2>::retain(view);
    Engine::current()->record("put_NewWindow");
    return S_OK;
}

}  // namespace plenora::testing::fake_webview2
