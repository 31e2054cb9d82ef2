// A fake WebView2 engine over our own declarations: environment, controller,
// web view, settings and every event-args object the glue reads. It completes
// asynchronous calls either posted (like the real engine) or inside the call,
// fails the calls its table of results names, raises a navigation's events
// after Navigate returns, records what it was told, counts its live objects
// and checks that every call comes on the thread that made it. Tests drive the
// page's events through it.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::testing::fake_webview2 {

using namespace host::win32;
using namespace host::win32::webview2;

// Synchronous runs a completion inside the call that asked for it, so the caller's handler can be
// entered before that call has returned its HRESULT. Posted lets the call return first.
enum class Completion { Posted, Synchronous };

// What the fake engine as a whole knows and was told.
struct Engine {
    Completion completion = Completion::Posted;
    HRESULT controller_result = S_OK;  // what controller creation reports
    HRESULT script_result = S_OK;      // what each script registration reports
    // What a call itself returns, by method name ("put_NewWindow", "Navigate",
    // "get_Settings", "put_IsZoomControlEnabled", "add_NavigationStarting",
    // "AddWebResourceRequestedFilter", ...); a call not named here succeeds.
    // A failed call changes nothing and is recorded as "failed <call>".
    std::map<std::string, HRESULT> results;
    // Also needed for ICoreWebView2_13: with this false, WebView refuses both interfaces whatever
    // has_profile says.
    bool has_downloads = true;         // whether the web view answers ICoreWebView2_4
    bool has_profile = true;           // whether it answers ICoreWebView2_13 (its profile)
    std::wstring profile_path;         // the folder the profile reports as its own
    std::vector<std::string> calls;    // in order, e.g. "Navigate http://..."
    int wrong_thread_calls = 0;
    // Taken when the Engine is constructed, so build it on the thread that will run the glue.
    // Built elsewhere, it would count correct calls as wrong ones.
    DWORD thread = GetCurrentThreadId();

    std::function<void(const std::string&)> sink;  // also told of every call
    // The sink hears of the call before it is appended, so a sink that looks at calls does not
    // find the current one there yet. The order also matters because the append moves the string
    // away and would leave the sink an empty one.
    void record(std::string call) {
        if (sink) sink(call);
        calls.push_back(std::move(call));
    }
    // Only counts: the offending call still goes ahead and returns its usual result, so a test has
    // to look at wrong_thread_calls itself.
    void check_thread() {
        if (GetCurrentThreadId() != thread) ++wrong_thread_calls;
    }
    // The result the table gives method, after the thread check.
    HRESULT answer(const std::string& method);
    // Runs job now or after the current message, as completion says.
    void complete(std::function<void()> job);
    // Runs job after the current message, whatever completion says: the
    // engine's events never come inside the call that caused them.
    void post(std::function<void()> job);
    // Index of the first recorded call starting with prefix, or -1.
    int find(const std::string& prefix, int from = 0) const;

    // Returns a reference to the pointer, so it can be assigned as well as read. The fakes
    // dereference it without a null test, so it must point at a live Engine whenever one of their
    // recording or thread-checking methods runs. Object's own constructor and destructor use only
    // live_objects and do not need it.
    static Engine*& current();
    ~Engine();

private:
    HWND poster_ = nullptr;
    std::deque<std::function<void()>> posted_;
    // Static because Win32 calls a window procedure as a plain function, with no object pointer.
    static LRESULT CALLBACK poster_proc(HWND, UINT, WPARAM, LPARAM);
};

// Fake COM objects alive in the process.
std::atomic<long>& live_objects();

std::string narrow_text(const wchar_t* text);
// String getters hand out their results through this. Under COM rules a returned string belongs to
// the caller, who frees it with CoTaskMemFree, so a member's own buffer must not be handed out.
LPWSTR task_copy(const std::wstring& text);

// Reference counting and QueryInterface for one object with the given
// interfaces (the first one is what IUnknown resolves to).
template <class First, class... Rest>
class Object : public First, public Rest... {
public:
    // Paired with the destructor below: a test that sees the count return to its starting value
    // knows that nothing was leaked.
    Object() { ++live_objects(); }
    // Virtual because Release deletes through this class, and the members of the derived fake
    // (strings, com_ptrs) must be destroyed with it.
    virtual ~Object() { --live_objects(); }
    // A reference count belongs to one address that callers hold pointers to, so a copy of the
    // object would have no meaning.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // The one case that leaves out unwritten. From here on *out is null until something
        // matches, which find relies on and which callers see on failure.
        if (!out) return E_POINTER;
        *out = nullptr;
        // The cast goes through First because with several interfaces there are several IUnknown
        // bases and a direct cast would be ambiguous. It also gives the same IUnknown pointer on
        // each query, which COM uses to compare identity.
        if (IsEqualGUID(riid, IID_IUnknown)) *out = static_cast<First*>(this);
        // Does nothing when IUnknown has already matched, since find writes only while *out is
        // still null.
        find<First, Rest...>(riid, out);
        if (!*out) return E_NOINTERFACE;
        // The pointer handed out carries a reference of its own, which the caller must release. A
        // failed query has returned by now and adds none.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because references_ is gone once the object has deleted itself. Reading
        // the member for the return value would touch freed memory.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Extra interfaces answered through the first (for a derived chain).
    virtual bool answers(REFIID) const { return false; }

private:
    // Tries the interfaces from left to right, and the first match wins. The cast to I* matters:
    // with several bases each interface sits at its own offset, and the void pointer must hold
    // that interface's address, not the object's.
    template <class I, class... More>
    void find(REFIID riid, void** out) {
        // answers is consulted only for First, so an older interface it accepts is served by the
        // First pointer. That works only if First derives from that interface by single
        // inheritance.
        if (!*out && (IsEqualGUID(riid, I::uuid) || (std::is_same_v<I, First> && answers(riid))))
            *out = static_cast<I*>(this);
        if constexpr (sizeof...(More) > 0) find<More...>(riid, out);
    }
    // Starts at one, not zero: whoever wrote new already owns a reference. That is why make adopts
    // the pointer.
    std::atomic<ULONG> references_{1};
};

template <class T, class... Args>
com_ptr<T> make(Args&&... args) {
    // Adopts the reference the object was born with. Retaining it here would bring the count to
    // two with one owner, and the object would never be deleted.
    return com_ptr<T>::adopt(new T(std::forward<Args>(args)...));
}

// ---- Objects the glue gets from the engine ----

class Settings final : public Object<ICoreWebView2Settings> {
public:
    // Values by property name, without the put_ prefix. A missing name means the glue never put
    // that property successfully, which a test can tell apart from a property put to TRUE even
    // though the getter reports TRUE for both.
    std::map<std::string, BOOL> puts;
// Defines the getter and setter of one property. The setter asks answer first, which also does the
// thread check, and on failure leaves puts alone. With results["put_IsZoomControlEnabled"] =
// E_FAIL, putting FALSE returns E_FAIL and the getter still says TRUE; without that entry the
// value is stored and "put_IsZoomControlEnabled 0" is recorded.
#define FAKE_SETTING(name)                                                              \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                        \
        Engine::current()->check_thread();                                              \
        *value = puts.count(#name) ? puts[#name] : TRUE;                                \
        return S_OK;                                                                    \
    }                                                                                   \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                         \
        if (const HRESULT failed = Engine::current()->answer("put_" #name); FAILED(failed)) \
            return failed;                                                              \
        puts[#name] = value;                                                            \
        Engine::current()->record(std::string("put_" #name " ") + (value ? "1" : "0")); \
        return S_OK;                                                                    \
    }
    // These names must match properties that ICoreWebView2Settings declares, because override
    // rejects others. The same spelling becomes the key in puts, the key in Engine::results and
    // the recorded text.
    FAKE_SETTING(IsScriptEnabled)
    FAKE_SETTING(IsWebMessageEnabled)
    FAKE_SETTING(AreDefaultScriptDialogsEnabled)
    FAKE_SETTING(IsStatusBarEnabled)
    FAKE_SETTING(AreDevToolsEnabled)
    FAKE_SETTING(AreDefaultContextMenusEnabled)
    FAKE_SETTING(AreHostObjectsAllowed)
    FAKE_SETTING(IsZoomControlEnabled)
    FAKE_SETTING(IsBuiltInErrorPageEnabled)
#undef FAKE_SETTING
};

class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    // A count and not a flag, so that a deferral completed twice shows as 2.
    int completed = 0;
    HRESULT STDMETHODCALLTYPE Complete() override {
        Engine::current()->check_thread();
        ++completed;
        // The record places the completion among the other calls, so a test can check, for
        // example, that it came after put_NewWindow. Engine::results is not consulted here.
        Engine::current()->record("Deferral.Complete");
        return S_OK;
    }
};

struct Features {
    // These say whether the numbers below mean anything: left = 0 with has_position false is a
    // request that gave no position, not one for the left edge. A default Features asks for
    // neither position nor size.
    bool has_position = false, has_size = false;
    UINT32 left = 0, top = 0, width = 0, height = 0;
};

class WindowFeatures final : public Object<ICoreWebView2WindowFeatures> {
public:
    explicit WindowFeatures(Features f) : f_(f) {}
    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* v) override { return put(v, f_.has_position); }
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* v) override { return put(v, f_.has_size); }
    HRESULT STDMETHODCALLTYPE get_Left(UINT32* v) override { return put(v, f_.left); }
    HRESULT STDMETHODCALLTYPE get_Top(UINT32* v) override { return put(v, f_.top); }
    HRESULT STDMETHODCALLTYPE get_Height(UINT32* v) override { return put(v, f_.height); }
    HRESULT STDMETHODCALLTYPE get_Width(UINT32* v) override { return put(v, f_.width); }
    // The bars are fixed as shown and cannot be set through Features.
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* v) override { return put(v, true); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* v) override { return put(v, true); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* v) override { return put(v, true); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* v) override { return put(v, true); }

private:
    // Serves both kinds of getter: T is BOOL for the flags, where true becomes 1, and UINT32 for
    // the numbers. Going through here also gives every getter of this class its thread check.
    template <class T, class V>
    static HRESULT put(T* out, V value) {
        Engine::current()->check_thread();
        *out = static_cast<T>(value);
        return S_OK;
    }
    Features f_;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    // By default the navigation is user-initiated and has id 1. Both arguments matter only to
    // tests that tell scripts from users or match a start with its completion.
    NavigationArgs(std::wstring uri, bool redirected, bool user = true, UINT64 id = 1)
        : uri_(std::move(uri)), redirected_(redirected), user_(user), id_(id) {}
    // Public so that whoever raises the event can read the verdict after the handlers have run.
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
        *v = user_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) override {
        *v = redirected_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override {
        *v = cancel;
        return S_OK;
    }
    // The last write wins: when two handlers get the same args, a FALSE from the second undoes a
    // TRUE from the first.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
        Engine::current()->check_thread();
        cancel = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = id_;
        return S_OK;
    }

private:
    std::wstring uri_;
    BOOL redirected_;
    BOOL user_;
    UINT64 id_;
};

// Carries only the frame's document address. The name is empty for any frame.
class FrameInfo final : public Object<ICoreWebView2FrameInfo> {
public:
    explicit FrameInfo(std::wstring source) : source_(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
        *name = task_copy(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        *source = task_copy(source_);
        return S_OK;
    }

private:
    std::wstring source_;
};

// Who asked for a new window: the user or a script, and, on a runtime that
// says (Args3), the frame's document.
struct Requester {
    bool user = true;
    // Unset and empty differ. Unset makes NewWindowArgs refuse
    // ICoreWebView2NewWindowRequestedEventArgs3, like a runtime that lacks it; an empty string
    // answers the interface and reports a frame whose source is empty.
    std::optional<std::wstring> frame;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs3> {
public:
    NewWindowArgs(std::wstring uri, Features features, Requester requester = {})
        : uri_(std::move(uri)), features_(features), requester_(std::move(requester)) {}
    // Hides the newest interface when there is no frame to report, so the glue's path for older
    // runtimes can be tested with the same class. Queries for the two older interfaces pass on to
    // Object and succeed through answers.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualGUID(riid, ICoreWebView2NewWindowRequestedEventArgs3::uuid) &&
            !requester_.frame) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, out);
    }
    com_ptr<ICoreWebView2> new_window;
    // Read together with new_window after the event: handled with no window means the request was
    // dealt with some other way or refused.
    BOOL handled = FALSE;
    com_ptr<Deferral> deferral;
    int new_window_puts = 0;  // web views the engine took

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = task_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override;
    // share adds a reference and release gives it up to the raw pointer, so the caller owns one
    // while the member keeps its own. The other getters that return a stored object use the same
    // pair.
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override {
        *view = new_window.share().release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
        Engine::current()->check_thread();
        handled = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override {
        *v = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
        *v = requester_.user;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
        *name = task_copy(L"");
        return S_OK;
    }
    // Makes a new FrameInfo for each call, owned by the caller alone. Two calls give different
    // pointers with the same source.
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override {
        *frame = requester_.frame ? make<FrameInfo>(*requester_.frame).release() : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        Engine::current()->check_thread();
        // Later calls get the same deferral, so completions add up on one object that a test can
        // read through this member, even after the event has returned.
        if (!deferral) deferral = make<Deferral>();
        *out = deferral.share().release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** out) override {
        *out = make<WindowFeatures>(features_).release();
        return S_OK;
    }

protected:
    // Names only the older interfaces of the chain. The newest is matched by its own uuid in
    // Object::find, and only if QueryInterface above has let it through.
    bool answers(REFIID riid) const override {
        return IsEqualGUID(riid, ICoreWebView2NewWindowRequestedEventArgs::uuid) ||
               IsEqualGUID(riid, ICoreWebView2NewWindowRequestedEventArgs2::uuid);
    }

private:
    std::wstring uri_;
    Features features_;
    Requester requester_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = task_copy(uri_);
        return S_OK;
    }
    // The setters of this class report E_NOTIMPL and do not pretend to work, so glue that starts
    // to change requests fails visibly here.
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* m) override {
        *m = task_copy(L"GET");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // A null stream with S_OK: the request is a GET without a body, so callers must expect no
    // content.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** c) override {
        *c = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }

private:
    std::wstring uri_;
};

class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    int status = 0;
    // Tests read these members directly. The interface does not give them back: get_ReasonPhrase
    // and get_Content hand out null with S_OK, and put_StatusCode changes only status.
    std::string reason, headers, body;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** c) override {
        *c = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* s) override {
        *s = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int s) override {
        status = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* r) override {
        *r = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// Stands for one intercepted request. response stays empty unless a handler puts one, and an empty
// response means the request was left to the network.
class ResourceArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    explicit ResourceArgs(std::wstring uri) : request_(make<Request>(std::move(uri))) {}
    com_ptr<ICoreWebView2WebResourceResponse> response;
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** r) override {
        *r = request_.share().release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** r) override {
        *r = response.share().release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
        Engine::current()->check_thread();
        // The pointer is only lent for the call, so a reference is taken here. Without it, the
        // response would die as soon as the glue released its own.
        response = com_ptr<ICoreWebView2WebResourceResponse>::retain(r);
        return S_OK;
    }
    // A new deferral for each call, and none is kept here. Unlike in NewWindowArgs, its completion
    // can be seen only in the engine's record.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** d) override {
        *d = make<Deferral>().release();
        return S_OK;
    }
    // Fixed: code that treats images or scripts differently sees only documents here.
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* c) override {
        *c = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        return S_OK;
    }

private:
    com_ptr<Request> request_;
};

class DownloadOperation final : public Object<ICoreWebView2DownloadOperation> {
public:
    explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
    // Where the download is to end up. DownloadArgs::put_ResultFilePath overwrites it when the
    // glue chooses another path.
    std::wstring result_path;
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    INT64 bytes_received = 0;
    INT64 total_bytes = -1;  // as the engine reports an unknown length
    // Keyed by the token handed out at registration, so the map's order is also the order of
    // registration.
    std::map<INT64, com_ptr<ICoreWebView2StateChangedEventHandler>> handlers;
    std::map<INT64, com_ptr<ICoreWebView2BytesReceivedChangedEventHandler>> bytes_handlers;
    // Shared by both maps, so no token is valid in both: after add_BytesReceivedChanged gives 1,
    // add_StateChanged gives 2, and removing 2 from the wrong map erases nothing. Starting at 1
    // keeps a zeroed token from naming a registration.
    INT64 next_token = 1;

    // Moves the download on and tells whoever listens.
    void change_state(COREWEBVIEW2_DOWNLOAD_STATE to);
    // More bytes written to the file; tells whoever listens.
    void receive(INT64 received);

    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler* h, EventRegistrationToken* token) override {
        Engine::current()->check_thread();
        token->value = next_token++;
        // Takes a reference of its own, since the glue may release the handler as soon as the
        // registration returns.
        bytes_handlers[token->value] =
            com_ptr<ICoreWebView2BytesReceivedChangedEventHandler>::retain(h);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
        Engine::current()->check_thread();
        // An unknown or already removed token erases nothing and still reports S_OK, so removing
        // twice is harmless. remove_StateChanged behaves the same way.
        bytes_handlers.erase(token.value);
        return S_OK;
    }

    // The end of a download as the engine makes it: the bytes go into a file
    // of its own beside the destination, which then replaces whatever the
    // destination holds; then the state changes to completed. False when the
    // file could not be written.
    bool complete_with(const std::string& bytes);

    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* h,
                                               EventRegistrationToken* token) override {
        Engine::current()->check_thread();
        token->value = next_token++;
        handlers[token->value] = com_ptr<ICoreWebView2StateChangedEventHandler>::retain(h);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        Engine::current()->check_thread();
        // May destroy the handler, if this held the last reference to it, along with whatever the
        // handler keeps alive.
        handlers.erase(token.value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = task_copy(uri_);
        return S_OK;
    }
    // Null with S_OK, as for a response without that header, so the glue has to cope with a null
    // string here.
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* v) override {
        *v = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* v) override {
        *v = task_copy(L"application/octet-stream");
        return S_OK;
    }
    // May be -1 for an unknown length, so progress must not be computed from it without a check.
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* v) override {
        Engine::current()->check_thread();
        *v = total_bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* v) override {
        Engine::current()->check_thread();
        *v = bytes_received;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        *path = task_copy(result_path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* s) override {
        Engine::current()->check_thread();
        *s = state;
        return S_OK;
    }
    // Stays at NONE even when change_state has moved the download to interrupted.
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* r) override {
        *r = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
        return S_OK;
    }
    // Changes neither the state nor the handlers' view of it. A test that wants the interruption
    // to follow calls change_state itself.
    HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }

private:
    std::wstring uri_;
};

class DownloadArgs final : public Object<ICoreWebView2DownloadStartingEventArgs> {
public:
    // The proposal goes into the args only; the operation's own result_path is not touched until
    // put_ResultFilePath. Both objects must be given the path if a test reads it from the
    // operation without a put.
    DownloadArgs(com_ptr<DownloadOperation> operation, std::wstring proposal)
        : operation_(std::move(operation)), result_path(std::move(proposal)) {}
    // Independent answers: cancel stops the download, while handled only keeps the engine's own
    // download interface from showing.
    BOOL cancel = FALSE, handled = FALSE;
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** o) override {
        *o = operation_.share().release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override {
        *v = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
        Engine::current()->check_thread();
        cancel = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* p) override {
        *p = task_copy(result_path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR p) override {
        Engine::current()->check_thread();
        // Null becomes an empty path, because building a std::wstring from a null pointer is
        // undefined.
        result_path = p ? p : L"";
        // Keeps the operation in step with the args. The glue may hold on to the operation after
        // the event and read the chosen path from there.
        operation_->result_path = result_path;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override {
        *v = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
        Engine::current()->check_thread();
        handled = v;
        return S_OK;
    }
    // New for each call and not kept, so only the engine's record shows its completion.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** d) override {
        *d = make<Deferral>().release();
        return S_OK;
    }

private:
    com_ptr<DownloadOperation> operation_;

public:
    // Declared after operation_ because members are built in declaration order, whatever the
    // initializer list says; this way the list and the real order agree.
    std::wstring result_path;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* k) override {
        *k = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The environment's one profile: its folder and its default download folder.
class Profile final : public Object<ICoreWebView2Profile> {
public:
    std::wstring default_download_folder;  // as last put; empty: the user's Downloads

    // Reads the engine's profile_path at the time of the call, so a test can set it after the
    // profile has been made.
    HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* path) override {
        Engine::current()->check_thread();
        *path = task_copy(Engine::current()->profile_path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* path) override {
        Engine::current()->check_thread();
        *path = task_copy(default_download_folder);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR path) override;
};

// Declared ahead because the two refer to each other: a WebView points at its Environment, which
// owns the controllers that own the views.
class Environment;

// One web view with ICoreWebView2 through ICoreWebView2_4, and ICoreWebView2_13.
class WebView final : public Object<ICoreWebView2_13> {
public:
    explicit WebView(Environment* environment) : environment_(environment) {}
    // Reads the flags at each query, so a test can set them before the glue asks. ICoreWebView2_13
    // needs both, since it derives from ICoreWebView2_4 and a view cannot have the newer without
    // the older: has_downloads false with has_profile true refuses both.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        const Engine& engine = *Engine::current();
        if ((IsEqualGUID(riid, ICoreWebView2_4::uuid) && !engine.has_downloads) ||
            (IsEqualGUID(riid, ICoreWebView2_13::uuid) &&
             !(engine.has_downloads && engine.has_profile))) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, out);
    }

    std::wstring title, source;
    int reloads = 0;
    // get_Source checks this and fails, while get_DocumentTitle goes on giving the last title.
    bool closed = false;  // by its browser process's end: it no longer answers
    std::vector<std::wstring> scripts;
    std::vector<std::wstring> filters;
    // Made with the view and kept for its lifetime, so a test can inspect the puts without a
    // get_Settings call of its own.
    com_ptr<Settings> settings = make<Settings>();

    // The engine's events, as a page would cause them.
    // A new navigation takes the next id; a redirect keeps the current one.
    bool navigation_starting(const std::wstring& uri, bool redirected = false, bool user = true);
    struct NewWindowResult {
        bool handled = false;
        com_ptr<ICoreWebView2> new_window;
        // A snapshot: 0 means a deferral was taken and is not yet completed. This number does not
        // change when Complete comes later, so read args->deferral->completed for that.
        int deferral_completions = -1;  // -1: no deferral taken
        com_ptr<NewWindowArgs> args;    // for a deferral still open
    };
    NewWindowResult new_window_requested(const std::wstring& uri, Features features = {},
                                         Requester requester = {});
    void document_title_changed(std::wstring new_title);
    void window_close_requested();
    // A browser process exit also closes the view, as the engine does.
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The response set for a request to uri, if any.
    com_ptr<Response> resource_requested(const std::wstring& uri);
    // A download of total_bytes (-1: unknown length) announced to the handlers.
    com_ptr<DownloadArgs> download_starting(const std::wstring& uri, const std::wstring& proposal,
                                            com_ptr<DownloadOperation>* operation = nullptr,
                                            INT64 total_bytes = -1);
    // The name is the one given to add below, without the add_ prefix, such as "DownloadStarting".
    bool listens(const std::string& event) const;
    // Drops every handler the glue left registered (the engine does so on close).
    void drop_handlers() { handlers_.clear(); }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
    // Cleared before the closed check, so a failed call leaves the caller a null string and not a
    // stray pointer to free.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        *uri = nullptr;
        if (closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        *uri = task_copy(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* t) override {
        // The text is the key under which the registration is stored and looked up when the event
        // is raised. It must match the raising side exactly, or the handler is never called.
        return add("NavigationStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override {
        // The token is enough without an event name, because one counter numbers the registrations
        // of all the view's events.
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override {
        return add("NavigationCompleted", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* t) override {
        return add("ProcessFailed", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override {
        return remove(t);
    }
    // Can fail in two ways: the call itself, through Engine::results, or later the completion,
    // through Engine::script_result. Glue that waits for the handler must not wait when the call
    // itself has failed.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override {
        return add("NewWindowRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* t) override {
        return add("DocumentTitleChanged", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* out) override {
        *out = task_copy(title);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) override {
        return add("WebResourceRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override;
    // Leaves filters untouched, so a filter taken away by the glue still stands in that list.
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler* h, EventRegistrationToken* t) override {
        return add("WindowCloseRequested", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** out) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                   EventRegistrationToken* t) override {
        return add("DownloadStarting", h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken t) override {
        return remove(t);
    }
    HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** out) override;

protected:
    // Asked only after QueryInterface has turned away the interfaces the flags disable, so
    // ICoreWebView2_4 can be listed here without regard to has_downloads.
    bool answers(REFIID riid) const override;

private:
    // Raised by Navigate after NavigationStarting, as the engine does.
    void navigation_completed();
    // Takes the handler as IUnknown so that one map can hold handlers of all types.
    // handlers<Handler> gives the type back, so the event name and the type asked for must belong
    // together.
    HRESULT add(const char* event, IUnknown* handler, EventRegistrationToken* token);
    HRESULT remove(EventRegistrationToken token);
    // Returns a vector of counted pointers and not a view into the map. A handler can then remove
    // itself or others while an event is being raised, without invalidating the loop or being
    // destroyed in the middle of its own call.
    template <class Handler>
    std::vector<com_ptr<Handler>> handlers(const std::string& event) const;

    // A plain pointer on purpose of ownership: the environment owns the controllers, which own the
    // views, so a counted pointer back would close a cycle and none of them would be freed by
    // releasing the environment.
    Environment* environment_;  // the environment outlives its views in every test
    UINT64 navigation_id_ = 0;
    struct Registration {
        std::string event;
        com_ptr<IUnknown> handler;
    };
    // Ordered by token, which is the order of registration.
    std::map<INT64, Registration> handlers_;
    // Starts at 1, so a token the glue has zeroed and never registered matches nothing.
    INT64 next_token_ = 1;
};

class Controller final : public Object<ICoreWebView2Controller> {
public:
    explicit Controller(com_ptr<WebView> view) : view_(std::move(view)) {}
    // Gives the fake itself, not just its interface, so tests can raise page events on it. It
    // refers to the member, so assigning to it replaces the controller's view.
    com_ptr<WebView>& view() { return view_; }
    RECT bounds{};
    // Starts hidden, so TRUE here shows that the glue asked for it.
    BOOL visible = FALSE;
    // Counts, so a test can catch a call made twice, such as a second Close, as well as one left
    // out.
    int closes = 0, focus_moves = 0, position_notes = 0;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) override {
        *v = visible;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) override {
        *r = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* w) override {
        *w = parent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND w) override {
        parent = w;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override;

    // Borrowed: the controller neither creates nor destroys this window.
    HWND parent = nullptr;

private:
    com_ptr<WebView> view_;
};

class Environment final : public Object<ICoreWebView2Environment> {
public:
    // These references keep controllers and their views alive after the glue has let go, so a test
    // can still check closes or raise late events. For the same reason live_objects does not drop
    // to its starting value until forget has been called.
    std::vector<com_ptr<Controller>> controllers;  // every one made, in order
    com_ptr<Profile> profile = make<Profile>();    // every web view's

    // A refusal by the call itself, through Engine::results, is separate from a failure reported
    // to the handler, through Engine::controller_result.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        *version = task_copy(L"120.0.0.0");
        return S_OK;
    }
    // Lets go of every controller and view (call at the end of a test).
    void forget();
};

}  // namespace plenora::testing::fake_webview2
