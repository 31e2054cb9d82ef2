// Our WebView2 declarations against the published ABI: each declared method
// must land in its vtable slot, and each interface must carry its IID. The fake
// engine shares these declarations, so only these tables can catch a slip.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace {

using namespace plenora::host::win32;
using namespace plenora::host::win32::webview2;

// An object whose vtable entry I records I: call a method through an interface
// pointer to it and the slot the compiler chose is what was recorded. The
// entries read no argument, so RECT, double and token arguments are harmless.
int recorded_slot = -1;

using Entry = HRESULT(STDMETHODCALLTYPE*)(void*);

// One function is instantiated for each I, with the number baked into its body, so the functions
// differ in the value they store and in nothing else. A single pointer parameter is enough because
// a COM method receives the interface pointer as its first argument; what a caller passes after it
// is left unread.
template <int I>
HRESULT STDMETHODCALLTYPE record(void*) {
    recorded_slot = I;
    return S_OK;
}

// Expands the index pack at compile time into one entry per index: for the indices 0, 1 and 2 the
// array holds the addresses of record for 0, for 1 and for 2. Position and recorded number come
// from the same index, so entry n stores n however long the table is.
template <std::size_t... I>
constexpr std::array<Entry, sizeof...(I)> make_vtable(std::index_sequence<I...>) {
    return {&record<static_cast<int>(I)>...};
}

constexpr auto probe_vtable = make_vtable(std::make_index_sequence<112>());

// Has the layout that a COM caller relies on: the first word of the object points to a table of
// function addresses. It has no virtual functions of its own, since these would put a
// compiler-made table pointer in that place.
struct Probe {
    const Entry* vtable = probe_vtable.data();
};

// Hides the object's real type from the optimizer.
void* opaque(void* pointer) {
    // The empty assembly takes the pointer as an input and output operand, so the compiler must
    // assume that it was changed. Without this step it could see that a Probe, not the named
    // interface, is behind the call, and be free to drop or rewrite the call.
    asm volatile("" : "+r"(pointer));
    return pointer;
}

// One expectation: the method's printable name, the index it must have, and a function that makes
// the call. The rows are built by ROW, whose lambda captures nothing and so converts to a plain
// function pointer.
struct SlotRow {
    const char* method;
    // Zero-based and counted from the start of the whole table, inherited methods included:
    // QueryInterface, AddRef and Release take 0 to 2, so an interface derived straight from
    // IUnknown has its own first method at 3.
    int slot;
    // Casts the untyped pointer to the interface and calls through it, which leaves the choice of
    // slot to the compiler's reading of our declaration.
    void (*call)(void*);
};

// clang-format off
#define ROW(Interface, method, slot, ...) \
    SlotRow{#Interface "::" #method, slot, \
            [](void* p) { static_cast<Interface*>(p)->method(__VA_ARGS__); }}
// clang-format on

const EventRegistrationToken token{};
const RECT rect{};

const SlotRow slot_rows[] = {
    ROW(ICoreWebView2EnvironmentOptions, QueryInterface, 0, IID_IUnknown, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, AddRef, 1),
    ROW(ICoreWebView2EnvironmentOptions, Release, 2),
    ROW(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, get_Language, 5, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, put_Language, 6, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9, nullptr),
    ROW(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10, FALSE),

    ROW(ICoreWebView2Environment, CreateCoreWebView2Controller, 3, nullptr, nullptr),
    ROW(ICoreWebView2Environment, CreateWebResourceResponse, 4, nullptr, 200, nullptr, nullptr,
        nullptr),
    ROW(ICoreWebView2Environment, get_BrowserVersionString, 5, nullptr),
    ROW(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3, S_OK, nullptr),
    ROW(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3, S_OK, nullptr),

    ROW(ICoreWebView2Controller, get_IsVisible, 3, nullptr),
    ROW(ICoreWebView2Controller, put_IsVisible, 4, TRUE),
    ROW(ICoreWebView2Controller, get_Bounds, 5, nullptr),
    ROW(ICoreWebView2Controller, put_Bounds, 6, rect),
    ROW(ICoreWebView2Controller, MoveFocus, 12, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
    ROW(ICoreWebView2Controller, get_ParentWindow, 21, nullptr),
    ROW(ICoreWebView2Controller, put_ParentWindow, 22, nullptr),
    ROW(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
    ROW(ICoreWebView2Controller, Close, 24),
    ROW(ICoreWebView2Controller, get_CoreWebView2, 25, nullptr),

    ROW(ICoreWebView2Settings, get_IsScriptEnabled, 3, nullptr),
    ROW(ICoreWebView2Settings, put_IsScriptEnabled, 4, TRUE),
    ROW(ICoreWebView2Settings, get_IsWebMessageEnabled, 5, nullptr),
    ROW(ICoreWebView2Settings, put_IsWebMessageEnabled, 6, TRUE),
    ROW(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled, 7, nullptr),
    ROW(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8, TRUE),
    ROW(ICoreWebView2Settings, get_IsStatusBarEnabled, 9, nullptr),
    ROW(ICoreWebView2Settings, put_IsStatusBarEnabled, 10, FALSE),
    ROW(ICoreWebView2Settings, get_AreDevToolsEnabled, 11, nullptr),
    ROW(ICoreWebView2Settings, put_AreDevToolsEnabled, 12, FALSE),
    ROW(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled, 13, nullptr),
    ROW(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14, TRUE),
    ROW(ICoreWebView2Settings, get_AreHostObjectsAllowed, 15, nullptr),
    ROW(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16, FALSE),
    ROW(ICoreWebView2Settings, get_IsZoomControlEnabled, 17, nullptr),
    ROW(ICoreWebView2Settings, put_IsZoomControlEnabled, 18, FALSE),
    ROW(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled, 19, nullptr),
    ROW(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20, TRUE),

    ROW(ICoreWebView2, get_Settings, 3, nullptr),
    ROW(ICoreWebView2, get_Source, 4, nullptr),
    ROW(ICoreWebView2, Navigate, 5, nullptr),
    ROW(ICoreWebView2, add_NavigationStarting, 7, nullptr, nullptr),
    ROW(ICoreWebView2, remove_NavigationStarting, 8, token),
    ROW(ICoreWebView2, add_NavigationCompleted, 15, nullptr, nullptr),
    ROW(ICoreWebView2, remove_NavigationCompleted, 16, token),
    ROW(ICoreWebView2, add_ProcessFailed, 25, nullptr, nullptr),
    ROW(ICoreWebView2, remove_ProcessFailed, 26, token),
    ROW(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27, nullptr, nullptr),
    ROW(ICoreWebView2, Reload, 31),
    ROW(ICoreWebView2, add_NewWindowRequested, 44, nullptr, nullptr),
    ROW(ICoreWebView2, remove_NewWindowRequested, 45, token),
    ROW(ICoreWebView2, add_DocumentTitleChanged, 46, nullptr, nullptr),
    ROW(ICoreWebView2, remove_DocumentTitleChanged, 47, token),
    ROW(ICoreWebView2, get_DocumentTitle, 48, nullptr),
    ROW(ICoreWebView2, add_WebResourceRequested, 55, nullptr, nullptr),
    ROW(ICoreWebView2, remove_WebResourceRequested, 56, token),
    ROW(ICoreWebView2, AddWebResourceRequestedFilter, 57, nullptr,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
    ROW(ICoreWebView2, RemoveWebResourceRequestedFilter, 58, nullptr,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
    ROW(ICoreWebView2, add_WindowCloseRequested, 59, nullptr, nullptr),
    ROW(ICoreWebView2, remove_WindowCloseRequested, 60, token),
    ROW(ICoreWebView2_2, get_Environment, 67, nullptr),
    ROW(ICoreWebView2_4, get_Settings, 3, nullptr),
    ROW(ICoreWebView2_4, add_DownloadStarting, 75, nullptr, nullptr),
    ROW(ICoreWebView2_4, remove_DownloadStarting, 76, token),
    ROW(ICoreWebView2_13, remove_DownloadStarting, 76, token),
    ROW(ICoreWebView2_13, get_Profile, 105, nullptr),
    ROW(ICoreWebView2Profile, get_ProfilePath, 5, nullptr),
    ROW(ICoreWebView2Profile, get_DefaultDownloadFolderPath, 6, nullptr),
    ROW(ICoreWebView2Profile, put_DefaultDownloadFolderPath, 7, nullptr),
    ROW(ICoreWebView2Deferral, Complete, 3),

    ROW(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3, nullptr),
    ROW(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4, nullptr),
    ROW(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected, 5, nullptr),
    ROW(ICoreWebView2NavigationStartingEventArgs, get_Cancel, 7, nullptr),
    ROW(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8, TRUE),
    ROW(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9, nullptr),
    ROW(ICoreWebView2NavigationStartingEventHandler, Invoke, 3, nullptr, nullptr),

    ROW(ICoreWebView2WindowFeatures, get_HasPosition, 3, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_HasSize, 4, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_Left, 5, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_Top, 6, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_Height, 7, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_Width, 8, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_ShouldDisplayMenuBar, 9, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_ShouldDisplayStatus, 10, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_ShouldDisplayToolbar, 11, nullptr),
    ROW(ICoreWebView2WindowFeatures, get_ShouldDisplayScrollBars, 12, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow, 5, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6, TRUE),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs3, get_IsUserInitiated, 8, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs3, get_Name, 11, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventArgs3, get_OriginalSourceFrameInfo, 12, nullptr),
    ROW(ICoreWebView2FrameInfo, get_Name, 3, nullptr),
    ROW(ICoreWebView2FrameInfo, get_Source, 4, nullptr),
    ROW(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3, nullptr, nullptr),

    ROW(ICoreWebView2DocumentTitleChangedEventHandler, Invoke, 3, nullptr, nullptr),
    ROW(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3, nullptr, nullptr),
    ROW(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3, S_OK, nullptr),

    ROW(ICoreWebView2WebResourceRequest, get_Uri, 3, nullptr),
    ROW(ICoreWebView2WebResourceRequest, put_Uri, 4, nullptr),
    ROW(ICoreWebView2WebResourceRequest, get_Method, 5, nullptr),
    ROW(ICoreWebView2WebResourceRequest, put_Method, 6, nullptr),
    ROW(ICoreWebView2WebResourceRequest, get_Content, 7, nullptr),
    ROW(ICoreWebView2WebResourceRequest, put_Content, 8, nullptr),
    ROW(ICoreWebView2WebResourceResponse, get_Content, 3, nullptr),
    ROW(ICoreWebView2WebResourceResponse, put_Content, 4, nullptr),
    ROW(ICoreWebView2WebResourceResponse, get_StatusCode, 6, nullptr),
    ROW(ICoreWebView2WebResourceResponse, put_StatusCode, 7, 404),
    ROW(ICoreWebView2WebResourceResponse, get_ReasonPhrase, 8, nullptr),
    ROW(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventArgs, get_Response, 4, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7, nullptr),
    ROW(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3, nullptr, nullptr),

    ROW(ICoreWebView2DownloadOperation, add_BytesReceivedChanged, 3, nullptr, nullptr),
    ROW(ICoreWebView2DownloadOperation, remove_BytesReceivedChanged, 4, token),
    ROW(ICoreWebView2DownloadOperation, add_StateChanged, 7, nullptr, nullptr),
    ROW(ICoreWebView2DownloadOperation, remove_StateChanged, 8, token),
    ROW(ICoreWebView2DownloadOperation, get_Uri, 9, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_ContentDisposition, 10, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_MimeType, 11, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_TotalBytesToReceive, 12, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_BytesReceived, 13, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_ResultFilePath, 15, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_State, 16, nullptr),
    ROW(ICoreWebView2DownloadOperation, get_InterruptReason, 17, nullptr),
    ROW(ICoreWebView2DownloadOperation, Cancel, 18),
    ROW(ICoreWebView2StateChangedEventHandler, Invoke, 3, nullptr, nullptr),
    ROW(ICoreWebView2BytesReceivedChangedEventHandler, Invoke, 3, nullptr, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, get_Cancel, 4, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5, TRUE),
    ROW(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, 6, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, 7, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, get_Handled, 8, nullptr),
    ROW(ICoreWebView2DownloadStartingEventArgs, put_Handled, 9, TRUE),
    ROW(ICoreWebView2DownloadStartingEventArgs, GetDeferral, 10, nullptr),
    ROW(ICoreWebView2DownloadStartingEventHandler, Invoke, 3, nullptr, nullptr),

    ROW(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3, nullptr),
    ROW(ICoreWebView2ProcessFailedEventArgs2, get_ProcessFailedKind, 3, nullptr),
    ROW(ICoreWebView2ProcessFailedEventArgs2, get_Reason, 4, nullptr),
    ROW(ICoreWebView2ProcessFailedEventArgs2, get_ExitCode, 5, nullptr),
    ROW(ICoreWebView2ProcessFailedEventArgs2, get_ProcessDescription, 6, nullptr),
    ROW(ICoreWebView2ProcessFailedEventHandler, Invoke, 3, nullptr, nullptr),
    ROW(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3, nullptr, nullptr),
};

#undef ROW

// Works by calling, not by comparing offsets: the compiler emits an indirect call through the slot
// it derived from the declaration, and the entry found there reports its own index. If two methods
// were swapped in a declaration, both of their rows would fail, each with the other's number.
TEST(WebView2Abi, EveryDeclaredMethodCallsItsPublishedSlot) {
    Probe probe;
    for (const SlotRow& row : slot_rows) {
        // Cleared before the call so that a number left by the previous row cannot pass for this
        // one. The two completion handlers listed one after the other both expect 3: if the second
        // call recorded nothing, the old 3 would still match, while -1 cannot.
        recorded_slot = -1;
        row.call(opaque(&probe));
        EXPECT_EQ(recorded_slot, row.slot) << row.method;
    }
}

struct IidRow {
    const char* interface_name;
    const GUID& declared;
    const wchar_t* published;
};

// Adjacent string literals are joined by the compiler, so the rows give the bare identifier and
// the braces that IIDFromString needs are added here. For that the argument must itself be a wide
// literal. The interface is named once and used twice, as text and as the template argument, so
// the reported name cannot drift from the type checked.
#define IID_ROW(Interface, text) \
    IidRow { #Interface, iid_of < Interface>(), L"{" text L"}" }

const IidRow iid_rows[] = {
    IID_ROW(ICoreWebView2EnvironmentOptions, L"2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"),
    IID_ROW(ICoreWebView2Environment, L"b96d755e-0319-4e92-a296-23436f46a1fc"),
    IID_ROW(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            L"4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"),
    IID_ROW(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            L"6c4819f3-c9b7-4260-8127-c9f5bde7f68c"),
    IID_ROW(ICoreWebView2Controller, L"4d00c0d1-9434-4eb6-8078-8697a560334f"),
    IID_ROW(ICoreWebView2Settings, L"e562e4f0-d7fa-43ac-8d71-c05150499f00"),
    IID_ROW(ICoreWebView2, L"76eceacb-0462-4d94-ac83-423a6793775e"),
    IID_ROW(ICoreWebView2_2, L"9E8F0CF8-E670-4B5E-B2BC-73E061E3184C"),
    IID_ROW(ICoreWebView2_3, L"A0D6DF20-3B92-416D-AA0C-437A9C727857"),
    IID_ROW(ICoreWebView2_4, L"20d02d59-6df2-42dc-bd06-f98a694b1302"),
    IID_ROW(ICoreWebView2_13, L"f75f09a8-667e-4983-88d6-c8773f315e84"),
    IID_ROW(ICoreWebView2Profile, L"79110ad3-cd5d-4373-8bc3-c60658f17a5f"),
    IID_ROW(ICoreWebView2Deferral, L"c10e7f7b-b585-46f0-a623-8befbf3e4ee0"),
    IID_ROW(ICoreWebView2NavigationStartingEventArgs, L"5b495469-e119-438a-9b18-7604f25f2e49"),
    IID_ROW(ICoreWebView2NavigationStartingEventHandler, L"9adbe429-f36d-432b-9ddc-f8881fbd76e3"),
    IID_ROW(ICoreWebView2WindowFeatures, L"5eaf559f-b46e-4397-8860-e422f287ff1e"),
    IID_ROW(ICoreWebView2NewWindowRequestedEventArgs, L"34acb11c-fc37-4418-9132-f9c21d1eafb9"),
    IID_ROW(ICoreWebView2NewWindowRequestedEventArgs2, L"bbc7baed-74c6-4c92-b63a-7f5aeae03de3"),
    IID_ROW(ICoreWebView2NewWindowRequestedEventArgs3, L"842bed3c-6ad6-4dd9-b938-28c96667ad66"),
    IID_ROW(ICoreWebView2FrameInfo, L"da86b8a1-bdf3-4f11-9955-528cefa59727"),
    IID_ROW(ICoreWebView2NewWindowRequestedEventHandler, L"d4c185fe-c81c-4989-97af-2d3fa7ab5651"),
    IID_ROW(ICoreWebView2DocumentTitleChangedEventHandler, L"f5f2b923-953e-4042-9f95-f3a118e1afd4"),
    IID_ROW(ICoreWebView2WindowCloseRequestedEventHandler, L"5c19e9e0-092f-486b-affa-ca8231913039"),
    IID_ROW(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            L"b99369f3-9b11-47b5-bc6f-8e7895fcea17"),
    IID_ROW(ICoreWebView2WebResourceRequest, L"97055cd4-512c-4264-8b5f-e3f446cea6a5"),
    IID_ROW(ICoreWebView2WebResourceResponse, L"aafcc94f-fa27-48fd-97df-830ef75aaec9"),
    IID_ROW(ICoreWebView2WebResourceRequestedEventArgs, L"453e667f-12c7-49d4-be6d-ddbe7956f57a"),
    IID_ROW(ICoreWebView2WebResourceRequestedEventHandler, L"ab00b74c-15f1-4646-80e8-e76341d25d71"),
    IID_ROW(ICoreWebView2DownloadOperation, L"3d6b6cf2-afe1-44c7-a995-c65117714336"),
    IID_ROW(ICoreWebView2StateChangedEventHandler, L"81336594-7ede-4ba9-bf71-acf0a95b58dd"),
    IID_ROW(ICoreWebView2BytesReceivedChangedEventHandler, L"828e8ab6-d94c-4264-9cef-5217170d6251"),
    IID_ROW(ICoreWebView2DownloadStartingEventArgs, L"e99bbe21-43e9-4544-a732-282764eafa60"),
    IID_ROW(ICoreWebView2DownloadStartingEventHandler, L"efedc989-c396-41ca-83f7-07f845a55724"),
    IID_ROW(ICoreWebView2ProcessFailedEventArgs, L"8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
    IID_ROW(ICoreWebView2ProcessFailedEventArgs2, L"4dab9422-46fa-4c3e-a5d2-41d2071d3680"),
    IID_ROW(ICoreWebView2ProcessFailedEventHandler, L"79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"),
    IID_ROW(ICoreWebView2NavigationCompletedEventHandler, L"d33a35bf-1c49-4f98-93ab-006e0533fe1c"),
};

#undef IID_ROW

// The system's own parser reads the published text, so a slip in ours or in a
// transcription shows as a mismatch.
TEST(WebView2Abi, EveryInterfaceCarriesItsPublishedIid) {
    for (const IidRow& row : iid_rows) {
        IID published{};
        // Fatal, unlike the comparison below: a text that does not parse leaves nothing meaningful
        // to compare with, and the name tells which row is malformed.
        ASSERT_EQ(IIDFromString(row.published, &published), S_OK) << row.interface_name;
        EXPECT_TRUE(IsEqualGUID(row.declared, published)) << row.interface_name;
    }
}

// A counted object for the owner: every reference taken is given back once.
class Counted final : public ICoreWebView2Deferral {
public:
    // Starts at 1, the COM convention for a new object: its creator holds the first reference,
    // which the test hands to adopt. Public, so the test can read the count after each step.
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, ICoreWebView2Deferral::uuid)) {
            *out = this;
            // The pointer handed out carries a reference that belongs to the caller, so the count
            // rises before success is reported.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Does not delete the object at zero as a heap object would: this one lives on the test's
    // stack, and the test still reads the count after the last reference is gone.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Complete() override { return S_OK; }
};

// Follows one object's count through several ways of getting and giving up a reference: 1 adopted,
// 2 retained, 2 after a move, 3 after a query, 3 after a failed query, 3 after replacing, 2 after
// reset, 1 after put, 0 at the end of the block. A step that took or gave back one too many would
// show at once as a number off by one.
TEST(ComPtr, TakesAndGivesBackEachReferenceOnce) {
    Counted object;
    {
        // adopt takes over a reference that exists already and leaves the count at 1; retaining
        // here instead would leave one reference that nobody gives back.
        auto adopted = com_ptr<ICoreWebView2Deferral>::adopt(&object);  // the initial reference
        EXPECT_EQ(object.references, 1u);
        auto retained = com_ptr<ICoreWebView2Deferral>::retain(&object);
        EXPECT_EQ(object.references, 2u);
        auto moved = std::move(retained);
        EXPECT_FALSE(retained);
        EXPECT_EQ(object.references, 2u);
        auto unknown = adopted.query<IUnknown>();
        EXPECT_EQ(object.references, 3u);
        // Counted refuses this interface, so the result is an empty pointer, which must not
        // release a reference it did not receive.
        EXPECT_FALSE(adopted.query<ICoreWebView2>());
        EXPECT_EQ(object.references, 3u);
        // share adds one and the assignment drops the one that moved had, so 3 + 1 - 1 stays 3.
        moved = adopted.share();  // the old reference is released on assignment
        EXPECT_EQ(object.references, 3u);
        unknown.reset();
        EXPECT_EQ(object.references, 2u);
        *moved.put() = nullptr;  // put() releases what it held
        // 2 - 1 gives 1, held by adopted. The null written through the address leaves moved empty,
        // so its destructor does not release a second time.
        EXPECT_EQ(object.references, 1u);
    }
    // The inner block has ended, so the destructors have run; adopted gave back the initial
    // reference, and 1 - 1 is 0.
    EXPECT_EQ(object.references, 0u);
}

}  // namespace
