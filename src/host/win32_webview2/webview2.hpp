// Our own declarations of the WebView2 COM interfaces the backend calls or
// implements. Only what we use is declared by name; every slot before it is
// held in place by an unnamed placeholder (slotN, answering E_NOTIMPL), since
// the vtable position and the IID are the ABI, not the names. Later versions of
// an interface derive from the earlier one and continue its slot numbers.
//
// No virtual destructor may appear here: it would take a vtable slot.
#pragma once

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace plenora::host::win32::webview2 {

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" to a GUID at compile time, so each
// IID below reads exactly as it is published.
constexpr GUID make_iid(const char (&text)[37]) {
    // Turns one hexadecimal digit into its value, 0 to 15, so 'c' gives 12. Both letter cases are
    // needed because some IIDs below are written in capitals and others in lower case. A dash
    // inside a group ends in the throw.
    auto nibble = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        throw "not a hexadecimal digit";  // a compile-time error in a constant expression
    };
    // Reads a run of digits from left to right, each step shifting the value by four bits and
    // adding the next digit. For "2fde" the value goes 2, 47, 765, 12254 (0x2fde). Eight digits
    // fill the 32 bits exactly, so a longer run would lose its leading digits.
    auto hex = [&](int from, int digits) {
        std::uint32_t value = 0;
        for (int i = 0; i < digits; ++i) value = value << 4 | nibble(text[from + i]);
        return value;
    };
    // The array type already fixes the length at 36 characters plus the terminating null, so a
    // shorter or longer literal does not compile. This check fixes the places of the four dashes,
    // which hex() then steps over.
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "not a GUID";
    // The braces give each member a value from the start. A constexpr function may not leave a
    // variable uninitialized before C++20, and Data4 is filled piece by piece below.
    GUID guid{};
    // The groups start at 0, 9, 14, 19 and 24, each one past the dash before it. The first three
    // are read as whole integers, which puts the bytes of Data1 to Data3 in the machine's own
    // order, as the GUID layout wants.
    guid.Data1 = hex(0, 8);
    guid.Data2 = static_cast<unsigned short>(hex(9, 4));
    guid.Data3 = static_cast<unsigned short>(hex(14, 4));
    // Data4 is an array of bytes and keeps the order of the text. Its first two bytes are the
    // fourth group, and the remaining six come from the last group, beyond the dash at 23.
    guid.Data4[0] = static_cast<unsigned char>(hex(19, 2));
    guid.Data4[1] = static_cast<unsigned char>(hex(21, 2));
    // Two digits make one byte: i = 0 reads places 24 and 25, i = 5 reads 34 and 35, the last
    // before the null. A group ending in "d1c5" therefore leaves 0xd1 in Data4[6] and 0xc5 in
    // Data4[7].
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(hex(24 + 2 * i, 2));
    return guid;
}

// A placeholder slot; used as a statement (`PLENORA_WV2_SLOT(7);`), hence the
// empty static_assert that takes the semicolon.
#define PLENORA_WV2_SLOT(n)                                           \
    virtual HRESULT STDMETHODCALLTYPE slot##n() { return E_NOTIMPL; } \
    static_assert(true)

// ---- Enumerations (all 32-bit) ----

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
    // The kind of resource a request filter matches. ALL matches whatever the page loads, DOCUMENT
    // just documents. The numbers cross the COM boundary as they stand, so they are written out
    // and must not be renumbered.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
};

// Tells the web view where the focus comes from. PROGRAMMATIC simply gives it the focus, while
// NEXT and PREVIOUS stand for tabbing in forwards or backwards and so decide at which end of the
// page the focus lands.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// A cancelled download has no state of its own: it ends as INTERRUPTED, and the interrupt reason
// then tells a cancel by the user from a failure.
enum COREWEBVIEW2_DOWNLOAD_STATE : std::int32_t {
    COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
    COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
    COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2,
};

// Only the values we name; the engine may report others.
enum COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON : std::int32_t {
    // The gaps between 1, 12 and 26 hold reasons without a name here, so code that switches on
    // this type needs a default branch. The fixed underlying type keeps such an unnamed value well
    // defined.
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE = 0,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED = 1,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED = 12,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED = 26,
};

// The kind decides what recovery is possible. After BROWSER_PROCESS_EXITED the web view is dead
// and must be created again. After RENDER_PROCESS_EXITED the same web view can be reloaded.
// BROWSER_PROCESS_EXITED is 0, so a variable that was zeroed and then not filled because the
// getter failed reads as the gravest case; check the HRESULT first.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// Says why a process failed, next to the kind that says which one did. It is read through
// ICoreWebView2ProcessFailedEventArgs2, so it is not to be had from a runtime that offers just the
// first version of the arguments.
enum COREWEBVIEW2_PROCESS_FAILED_REASON : std::int32_t {
    COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED = 0,
    COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE = 1,
    COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED = 2,
    COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED = 3,
    COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED = 4,
    COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY = 5,
    COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED = 6,
};

// ---- Forward declarations ----

struct ICoreWebView2;
// The interfaces refer to one another in circles: the environment takes a completion handler whose
// Invoke takes a controller. Since they meet as pointers alone, a declaration is enough, and the
// definitions below can follow in topic order.
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NavigationCompletedEventArgs;  // not read: only its arrival counts
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2StateChangedEventHandler;
struct ICoreWebView2BytesReceivedChangedEventHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// ---- Environment, options and the creation callbacks ----

// Implemented by the host and handed to the environment creation.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    // A static member takes room neither in the object nor in the vtable, so the IID can sit
    // inside the interface without disturbing its layout. The same holds for each uuid below.
    static constexpr GUID uuid = make_iid("2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5");
    // The host is the callee here, so it must follow COM's rule for returned strings: allocate the
    // copy with CoTaskMemAlloc, because the caller releases it with CoTaskMemFree. A pointer to a
    // literal or to a std::wstring's buffer would corrupt the heap.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    // The runtime version the host asks for as a minimum. Creation of the environment fails when
    // the runtime found is older than this.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// Stands for one browser process and its user data folder. Web views made from the same
// environment share that process, so its exit takes them down together.
struct ICoreWebView2Environment : IUnknown {
    static constexpr GUID uuid = make_iid("b96d755e-0319-4e92-a296-23436f46a1fc");
    // Returns before there is a controller. The result arrives later at the handler through the
    // calling thread's message queue, so that thread must go on dispatching messages; blocking it
    // in a plain wait would never end.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // Builds the answer that is later given to put_Response. The headers are one string with a
    // "Name: value" pair to each line, not a list of pairs.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
        IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
        ICoreWebView2WebResourceResponse** response) = 0;                             // 4
    // As with the other LPWSTR* getters on engine objects, the string belongs to the caller and
    // must be released with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;  // 5
    PLENORA_WV2_SLOT(6);  // add_NewBrowserVersionAvailable
    PLENORA_WV2_SLOT(7);  // remove_NewBrowserVersionAvailable
};

// Receives the outcome of creating the environment. Look at the result before the pointer: after a
// failure there is no environment to use. The pointer is only lent for the call, so AddRef it to
// keep it.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    static constexpr GUID uuid = make_iid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result,
                                             ICoreWebView2Environment* environment) = 0;
};

// The controller's counterpart to the handler above, with the same rules: check the result first,
// and take a reference before Invoke returns, or the new web view goes away with the engine's own
// reference.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr GUID uuid = make_iid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result,
                                             ICoreWebView2Controller* controller) = 0;
};

// ---- Controller ----

struct ICoreWebView2Controller : IUnknown {
    static constexpr GUID uuid = make_iid("4d00c0d1-9434-4eb6-8078-8697a560334f");
    // The web view does not notice by itself that its parent window was minimized or hidden. The
    // host has to pass it on here, and hiding lets the engine save the work of rendering.
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    // Bounds are relative to the parent's client area. A fresh controller does not follow the
    // parent's size, so they must be set at the start and again on each resize.
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;   // by value
    // These five placeholders, 7 to 11, are what puts MoveFocus at 12. Leaving one out would still
    // compile, but each later call would reach the engine's method one slot too early, with
    // arguments meant for another.
    PLENORA_WV2_SLOT(7);                                             // get_ZoomFactor
    PLENORA_WV2_SLOT(8);                                             // put_ZoomFactor
    PLENORA_WV2_SLOT(9);                                             // add_ZoomFactorChanged
    PLENORA_WV2_SLOT(10);                                            // remove_ZoomFactorChanged
    PLENORA_WV2_SLOT(11);                                            // SetBoundsAndZoomFactor
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;  // 12
    PLENORA_WV2_SLOT(13);  // add_MoveFocusRequested
    PLENORA_WV2_SLOT(14);  // remove_MoveFocusRequested
    PLENORA_WV2_SLOT(15);  // add_GotFocus
    PLENORA_WV2_SLOT(16);  // remove_GotFocus
    PLENORA_WV2_SLOT(17);  // add_LostFocus
    PLENORA_WV2_SLOT(18);  // remove_LostFocus
    PLENORA_WV2_SLOT(19);  // add_AcceleratorKeyPressed
    PLENORA_WV2_SLOT(20);  // remove_AcceleratorKeyPressed
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
    // Wanted whenever the parent window moves, even though the bounds inside it stay the same: the
    // engine places some dialogs and reports accessibility positions by screen coordinates.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;         // 23
    // Shuts the web view down at once, even while others still hold references to its objects.
    // Calls made on it afterwards fail, so anything still to be read from it must be read before.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                     // 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;  // 25
};

// ---- Settings ----

struct ICoreWebView2Settings : IUnknown {
    // Settings take effect with the next navigation, not on the page already loaded, so they
    // belong before the first Navigate.
    static constexpr GUID uuid = make_iid("e562e4f0-d7fa-43ac-8d71-c05150499f00");
    // From here on the interface is pairs of getter and setter, so the getter of the n-th
    // property, counted from 0, has slot 3 + 2n. IsBuiltInErrorPageEnabled is n = 8, which gives
    // 19.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    // Governs messages between page and host through window.chrome.webview; with it off the page's
    // postMessage does not reach the host.
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    // With this off, alert(), confirm() and prompt() no longer show the engine's dialogs, and the
    // host is expected to answer the script dialog event instead.
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    // Stops the user from opening the developer tools by menu or keyboard.
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    // Covers the user's own zooming with Ctrl and the wheel or keys. It does not fix the zoom
    // factor, which the host could still set through the controller.
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    // With this off a failed navigation leaves a blank page instead of the engine's error page.
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// ---- The web view ----

struct ICoreWebView2 : IUnknown {
    static constexpr GUID uuid = make_iid("76eceacb-0462-4d94-ac83-423a6793775e");
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    // Success means just that the navigation was started. Whether the page loaded is known when
    // NavigationCompleted arrives, which it does for failed navigations too.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    PLENORA_WV2_SLOT(6);  // NavigateToString
    // The pattern of each event here: add_ stores a reference to the handler and fills the token,
    // and remove_ wants that same token back. The engine keeps the handler alive until then, so a
    // handler that itself holds a strong reference to the web view forms a cycle that neither side
    // ends.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
    PLENORA_WV2_SLOT(9);   // add_ContentLoading
    PLENORA_WV2_SLOT(10);  // remove_ContentLoading
    PLENORA_WV2_SLOT(11);  // add_SourceChanged
    PLENORA_WV2_SLOT(12);  // remove_SourceChanged
    PLENORA_WV2_SLOT(13);  // add_HistoryChanged
    PLENORA_WV2_SLOT(14);  // remove_HistoryChanged
    virtual HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
    // Eight placeholders, 17 to 24, carry the count from remove_NavigationCompleted at 16 to
    // add_ProcessFailed at 25.
    PLENORA_WV2_SLOT(17);  // add_FrameNavigationStarting
    PLENORA_WV2_SLOT(18);  // remove_FrameNavigationStarting
    PLENORA_WV2_SLOT(19);  // add_FrameNavigationCompleted
    PLENORA_WV2_SLOT(20);  // remove_FrameNavigationCompleted
    PLENORA_WV2_SLOT(21);  // add_ScriptDialogOpening
    PLENORA_WV2_SLOT(22);  // remove_ScriptDialogOpening
    PLENORA_WV2_SLOT(23);  // add_PermissionRequested
    PLENORA_WV2_SLOT(24);  // remove_PermissionRequested
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
        ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;  // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
    // The script runs in each new document, frames included, before the page's own scripts.
    // Registration is asynchronous: a navigation begun before the handler has been called may load
    // its page without the script, so the first Navigate should wait for it.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    PLENORA_WV2_SLOT(28);  // RemoveScriptToExecuteOnDocumentCreated
    PLENORA_WV2_SLOT(29);  // ExecuteScript
    PLENORA_WV2_SLOT(30);  // CapturePreview
    // Enough to bring a page back after its render process exited. It cannot help once the browser
    // process is gone, since the object it is called on is then dead.
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;  // 31
    PLENORA_WV2_SLOT(32);  // PostWebMessageAsJson
    PLENORA_WV2_SLOT(33);  // PostWebMessageAsString
    PLENORA_WV2_SLOT(34);  // add_WebMessageReceived
    PLENORA_WV2_SLOT(35);  // remove_WebMessageReceived
    PLENORA_WV2_SLOT(36);  // CallDevToolsProtocolMethod
    PLENORA_WV2_SLOT(37);  // get_BrowserProcessId
    PLENORA_WV2_SLOT(38);  // get_CanGoBack
    PLENORA_WV2_SLOT(39);  // get_CanGoForward
    PLENORA_WV2_SLOT(40);  // GoBack
    PLENORA_WV2_SLOT(41);  // GoForward
    PLENORA_WV2_SLOT(42);  // GetDevToolsProtocolEventReceiver
    PLENORA_WV2_SLOT(43);  // Stop
    // Slots 44 and 45. Raised when the page asks for a new window, before one exists, so the
    // handler can supply a web view, refuse, or leave it to the engine.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                             EventRegistrationToken* token) = 0;  // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;  // 48
    PLENORA_WV2_SLOT(49);  // AddHostObjectToScript
    PLENORA_WV2_SLOT(50);  // RemoveHostObjectFromScript
    PLENORA_WV2_SLOT(51);  // OpenDevToolsWindow
    PLENORA_WV2_SLOT(52);  // add_ContainsFullScreenElementChanged
    PLENORA_WV2_SLOT(53);  // remove_ContainsFullScreenElementChanged
    PLENORA_WV2_SLOT(54);  // get_ContainsFullScreenElement
    virtual HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
    // Adding a handler for WebResourceRequested is not enough: the event is raised just for
    // requests that match a filter added here. The URI may hold the wildcards * and ?.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;  // 57
    // Takes away a filter by value, not by token, so the URI and the context must be the same pair
    // that was added.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;  // 58
    virtual HRESULT STDMETHODCALLTYPE
    add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                             EventRegistrationToken* token) = 0;  // 59
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

// Reached from an ICoreWebView2 by QueryInterface, never by a cast: a runtime older than this
// version answers E_NOINTERFACE, and its vtable ends at slot 60. Numbering goes on at 61 because
// deriving keeps the base's slots in front.
struct ICoreWebView2_2 : ICoreWebView2 {
    static constexpr GUID uuid = make_iid("9E8F0CF8-E670-4B5E-B2BC-73E061E3184C");
    PLENORA_WV2_SLOT(61);  // add_WebResourceResponseReceived
    PLENORA_WV2_SLOT(62);  // remove_WebResourceResponseReceived
    PLENORA_WV2_SLOT(63);  // NavigateWithWebResourceRequest
    PLENORA_WV2_SLOT(64);  // add_DOMContentLoaded
    PLENORA_WV2_SLOT(65);  // remove_DOMContentLoaded
    PLENORA_WV2_SLOT(66);  // get_CookieManager
    virtual HRESULT STDMETHODCALLTYPE
    get_Environment(ICoreWebView2Environment** environment) = 0;  // 67
};

// Nothing of this version is called, yet it has to stand in the chain: its five slots, 68 to 72,
// make ICoreWebView2_4 begin at 73.
struct ICoreWebView2_3 : ICoreWebView2_2 {
    static constexpr GUID uuid = make_iid("A0D6DF20-3B92-416D-AA0C-437A9C727857");
    PLENORA_WV2_SLOT(68);  // TrySuspend
    PLENORA_WV2_SLOT(69);  // Resume
    PLENORA_WV2_SLOT(70);  // get_IsSuspended
    PLENORA_WV2_SLOT(71);  // SetVirtualHostNameToFolderMapping
    PLENORA_WV2_SLOT(72);  // ClearVirtualHostNameToFolderMapping
};

// The first version that reports downloads. add_DownloadStarting has slot 75 and
// remove_DownloadStarting 76, so the next version starts at 77.
struct ICoreWebView2_4 : ICoreWebView2_3 {
    static constexpr GUID uuid = make_iid("20d02d59-6df2-42dc-bd06-f98a694b1302");
    PLENORA_WV2_SLOT(73);  // add_FrameCreated
    PLENORA_WV2_SLOT(74);  // remove_FrameCreated
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
};

// The web view's profile (SDK 1.0.1210.39 on).
struct ICoreWebView2Profile : IUnknown {
    // A profile is shared by the web views that use it, so a change made through one of them, such
    // as the default download folder, shows in the others as well.
    static constexpr GUID uuid = make_iid("79110ad3-cd5d-4373-8bc3-c60658f17a5f");
    PLENORA_WV2_SLOT(3);  // get_ProfileName
    PLENORA_WV2_SLOT(4);  // get_IsInPrivateModeEnabled
    virtual HRESULT STDMETHODCALLTYPE get_ProfilePath(LPWSTR* path) = 0;                // 5
    virtual HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* path) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR path) = 0;  // 7
};

// ICoreWebView2_5 to _12 come between, unused: their methods hold slots 77 to 104.
struct ICoreWebView2_13 : ICoreWebView2_4 {
    // Deriving straight from _4 is sound because the 28 placeholders, 77 to 104, fill the gap and
    // get_Profile lands on 105. The IID is the one of _13, so QueryInterface still asks for the
    // right version. There is no C++ conversion to the versions between.
    static constexpr GUID uuid = make_iid("f75f09a8-667e-4983-88d6-c8773f315e84");
    PLENORA_WV2_SLOT(77);
    PLENORA_WV2_SLOT(78);
    PLENORA_WV2_SLOT(79);
    PLENORA_WV2_SLOT(80);
    PLENORA_WV2_SLOT(81);
    PLENORA_WV2_SLOT(82);
    PLENORA_WV2_SLOT(83);
    PLENORA_WV2_SLOT(84);
    PLENORA_WV2_SLOT(85);
    PLENORA_WV2_SLOT(86);
    PLENORA_WV2_SLOT(87);
    PLENORA_WV2_SLOT(88);
    PLENORA_WV2_SLOT(89);
    PLENORA_WV2_SLOT(90);
    PLENORA_WV2_SLOT(91);
    PLENORA_WV2_SLOT(92);
    PLENORA_WV2_SLOT(93);
    PLENORA_WV2_SLOT(94);
    PLENORA_WV2_SLOT(95);
    PLENORA_WV2_SLOT(96);
    PLENORA_WV2_SLOT(97);
    PLENORA_WV2_SLOT(98);
    PLENORA_WV2_SLOT(99);
    PLENORA_WV2_SLOT(100);
    PLENORA_WV2_SLOT(101);
    PLENORA_WV2_SLOT(102);
    PLENORA_WV2_SLOT(103);
    PLENORA_WV2_SLOT(104);
    virtual HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) = 0;  // 105
};

// Lets a handler return before it has decided. The engine holds the event open until Complete is
// called, so each path must reach it, failures included; otherwise the page keeps waiting.
struct ICoreWebView2Deferral : IUnknown {
    static constexpr GUID uuid = make_iid("c10e7f7b-b585-46f0-a623-8befbf3e4ee0");
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// ---- Navigation ----

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    static constexpr GUID uuid = make_iid("5b495469-e119-438a-9b18-7604f25f2e49");
    // The target of the navigation, not the page being left.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;              // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;  // 4
    // A redirect raises the event again with the new URI and the same navigation id, so a rule
    // about URIs is applied to each hop and not merely to the first address.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;     // 5
    PLENORA_WV2_SLOT(6);                                                     // get_RequestHeaders
    // There is no deferral in this interface, so the decision to cancel has to be made before the
    // handler returns.
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;          // 7
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;           // 8
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;      // 9
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("9adbe429-f36d-432b-9ddc-f8881fbd76e3");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// ---- New windows ----

struct ICoreWebView2WindowFeatures : IUnknown {
    static constexpr GUID uuid = make_iid("5eaf559f-b46e-4397-8860-e422f287ff1e");
    // Ask this and get_HasSize first. The numbers below mean something just when the matching flag
    // is TRUE; otherwise the page named none and the host should use its own defaults.
    virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;      // 4
    // Unsigned, while Win32 window positions are signed ints, so convert before doing arithmetic
    // with window rectangles.
    virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;       // 5
    virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;        // 6
    // Both getters have the same signature, so swapping the two declarations would still compile
    // and quietly exchange the values: a page asking for 800 by 600 would get a window 600 wide
    // and 800 high.
    virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;     // 7: before Width
    virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;      // 8
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) = 0;  // 12
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr GUID uuid = make_iid("34acb11c-fc37-4418-9132-f9c21d1eafb9");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    // The setters come before the getters here.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* web_view) = 0;         // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** web_view) = 0;        // 5
    // TRUE keeps the engine from opening a window of its own. Left FALSE with no web view
    // supplied, the engine shows its default pop-up window.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                      // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                     // 7
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;               // 8
    // Needed for a pop-up, because its web view is created asynchronously and is not there yet
    // when the handler returns. Keep the arguments and the deferral, set the new web view and
    // Handled, then call Complete; what is set after that comes too late.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE
    get_WindowFeatures(ICoreWebView2WindowFeatures** features) = 0;  // 10
};

// A later version of the same arguments object: query the one passed to Invoke for it, and be
// ready for an older runtime to refuse.
struct ICoreWebView2NewWindowRequestedEventArgs2 : ICoreWebView2NewWindowRequestedEventArgs {
    static constexpr GUID uuid = make_iid("bbc7baed-74c6-4c92-b63a-7f5aeae03de3");
    // The target name given to window.open(); empty when the page gave none.
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;  // 11
};

// The frame whose document asked for the window.
struct ICoreWebView2FrameInfo : IUnknown {
    static constexpr GUID uuid = make_iid("da86b8a1-bdf3-4f11-9955-528cefa59727");
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;      // 3
    // The address of the asking frame itself, which can differ from the top-level page when the
    // request comes from an embedded frame.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;  // 4
};

// Continues at 12, since slots 3 to 10 come from the first version and 11 from the second.
struct ICoreWebView2NewWindowRequestedEventArgs3 : ICoreWebView2NewWindowRequestedEventArgs2 {
    static constexpr GUID uuid = make_iid("842bed3c-6ad6-4dd9-b938-28c96667ad66");
    virtual HRESULT STDMETHODCALLTYPE
    get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) = 0;  // 12
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("d4c185fe-c81c-4989-97af-2d3fa7ab5651");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// ---- Title, close, scripts ----

// The args are a plain IUnknown; the title is read from the sender.
struct ICoreWebView2DocumentTitleChangedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("f5f2b923-953e-4042-9f95-f3a118e1afd4");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// Raised when the page calls window.close(). The engine closes nothing itself; the host has to act
// on it. Invoke looks the same as in the title handler, so the IID is what tells the two apart,
// and each implementation must answer QueryInterface with its own.
struct ICoreWebView2WindowCloseRequestedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("5c19e9e0-092f-486b-affa-ca8231913039");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

// The id names the script for a later removal. The string is lent for the length of the call, so
// copy it if it is to be kept.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    static constexpr GUID uuid = make_iid("b99369f3-9b11-47b5-bc6f-8e7895fcea17");
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

// ---- Web resources (the local origin) ----

struct ICoreWebView2WebResourceRequest : IUnknown {
    static constexpr GUID uuid = make_iid("97055cd4-512c-4264-8b5f-e3f446cea6a5");
    // The whole address including any query, so a lookup by path has to cut that off first.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    PLENORA_WV2_SLOT(9);  // get_Headers
};

struct ICoreWebView2WebResourceResponse : IUnknown {
    static constexpr GUID uuid = make_iid("aafcc94f-fa27-48fd-97df-830ef75aaec9");
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;  // 3
    // The engine may read the stream after the handler has returned, so the bytes behind it must
    // live as long as the stream does, not just as long as the call.
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    // Unused, but without it get_StatusCode would sit at 5 and a request for the status would call
    // the headers getter.
    PLENORA_WV2_SLOT(5);                                                // get_Headers
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* phrase) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR phrase) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    static constexpr GUID uuid = make_iid("453e667f-12c7-49d4-be6d-ddbe7956f57a");
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
    // Answers the request in place of the network. If no response is set, the request goes on its
    // normal way.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    // Allows the answer to be prepared after Invoke has returned; the resource stays pending until
    // the deferral is completed.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;  // 7
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("ab00b74c-15f1-4646-80e8-e76341d25d71");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// ---- Downloads (ICoreWebView2_4) ----

struct ICoreWebView2DownloadOperation : IUnknown {
    static constexpr GUID uuid = make_iid("3d6b6cf2-afe1-44c7-a995-c65117714336");
    // Raised again and again while data arrives, so its handler should do little. The end of the
    // download is told by StateChanged, not by this event.
    virtual HRESULT STDMETHODCALLTYPE
    add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                             EventRegistrationToken* token) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) = 0;
    PLENORA_WV2_SLOT(5);  // add_EstimatedEndTimeChanged
    PLENORA_WV2_SLOT(6);  // remove_EstimatedEndTimeChanged
    virtual HRESULT STDMETHODCALLTYPE
    add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                     EventRegistrationToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                   // 9
    // The raw header value, which may hold a suggested file name among other parts and may be
    // empty.
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) = 0;            // 11
    // -1 while the length is unknown.
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) = 0;  // 12
    // Set against the total this gives the progress: 50 of 200 is a quarter. With a total of -1
    // there is no fraction to compute, so test for it before dividing. Both are 64-bit, as a
    // download may pass 2 GiB.
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) = 0;        // 13
    PLENORA_WV2_SLOT(14);                                                    // get_EstimatedEndTime
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) = 0;  // 16
    // Meaningful once the state is INTERRUPTED; before that, and after success, it is NONE.
    virtual HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) = 0;  // 17
    // The outcome is reported as a change of state, so the cleanup done for other interrupted
    // downloads can serve here too.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;                           // 18
};

// The new state is not in the arguments; read it from the sender with get_State.
struct ICoreWebView2StateChangedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("81336594-7ede-4ba9-bf71-acf0a95b58dd");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender,
                                             IUnknown* args) = 0;
};

// Same signature as the state handler above but another IID, so one class that serves both has to
// answer for each of them.
struct ICoreWebView2BytesReceivedChangedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("828e8ab6-d94c-4264-9cef-5217170d6251");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender,
                                             IUnknown* args) = 0;
};

struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    static constexpr GUID uuid = make_iid("e99bbe21-43e9-4544-a732-282764eafa60");
    // The operation outlives these arguments. Take a reference to it here to follow the download
    // after the handler has returned.
    virtual HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;                // 3
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                       // 4
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                        // 5
    // Before the host changes it, this is the path the engine has chosen, a usable starting point
    // for the host's own choice.
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;               // 6
    // Expects a full path with the file name, not just a folder.
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;               // 7
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                     // 8
    // Hides the engine's own download display. It does not stop the download; put_Cancel does
    // that.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                      // 9
    // Gives time to ask for a file name: the download waits for its path until the deferral is
    // completed.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;  // 10
};

struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("efedc989-c396-41ca-83f7-07f845a55724");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// ---- Process failure ----

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    static constexpr GUID uuid = make_iid("8155a9a4-1474-4a86-8cae-151b0fa6b8ca");
    virtual HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;  // 3
};

// Adds the details behind a failure. Query for it and treat a refusal as details unknown, since
// the kind can still be read from the base version and is enough to choose a recovery.
struct ICoreWebView2ProcessFailedEventArgs2 : ICoreWebView2ProcessFailedEventArgs {
    static constexpr GUID uuid = make_iid("4dab9422-46fa-4c3e-a5d2-41d2071d3680");
    virtual HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) = 0;
    // The exit code of the failed process. It is useful in a diagnostic next to the reason, but a
    // process that merely hangs has not exited.
    virtual HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) = 0;               // 5
    virtual HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* text) = 0;  // 6
    PLENORA_WV2_SLOT(7);  // get_FrameInfosForFailedProcess
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("d33a35bf-1c49-4f98-93ab-006e0533fe1c");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

// Called for helper processes as well as for the browser and the renderers. The engine restarts
// some of those by itself, so read the kind before tearing anything down.
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    static constexpr GUID uuid = make_iid("79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

#undef PLENORA_WV2_SLOT

// The runtime's environment-creation export, looked up by name in
// EmbeddedBrowserWebView.dll. Undocumented; both known callers pass true first
// and 0 (installed runtime) or 1 (fixed-version folder) second.
using CreateWebViewEnvironmentWithOptionsInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool unknown, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace plenora::host::win32::webview2
