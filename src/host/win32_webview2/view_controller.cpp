/*
 * Runs one WebView2 web view for one window, from the asynchronous creation of its controller to
 * its close. A shared State is led through its phases by engine callbacks: the controller arrives,
 * settings, events and document-start scripts are put in place, then an ordinary view opens its
 * first page while a pop-up's view is handed to the engine. ViewController::create pumps the loop
 * until an ordinary view is ready, but returns early for a pop-up, which is built while the
 * engine's request is being handled. After a browser crash the same State goes through creation
 * again in a new environment.
 */
#include "host/win32_webview2/view_controller.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/platform.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/downloads.hpp"
#include "host/win32_webview2/local_origin.hpp"
#include "host/win32_webview2/navigation.hpp"
#include "host/win32_webview2/recovery.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

using namespace webview2;

namespace {

// E_POINTER, for instance, ends the message with "failed (0x80004003)". Those ten characters and
// the terminator fit the 16-byte buffer.
std::string engine_error(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string("WebView2: ") + what + " failed (" + code + ")";
}

// What the Opener of one pop-up request carries: the application's
// environment, and which windows were built for the request while its
// handler ran.
struct OpenerRecord {
    // ViewController::create compares this pointer with the one in its setup and refuses a window
    // made in another environment.
    com_ptr<ICoreWebView2Environment> environment;
    std::vector<std::weak_ptr<ViewController::State>> built;
    bool open = true;  // while the pop-up handler runs
};

}  // namespace

// One counter per thread, each starting at zero: a callback running on one thread does not make
// another look as if it were inside the engine.
int& engine_callback_depth() {
    thread_local int depth = 0;
    return depth;
}

// One count for the whole process, unlike the depth above, hence atomic. Being local to the
// function it is initialised on first use, whatever order the files' statics start in.
std::atomic<long>& live_callbacks() {
    static std::atomic<long> count{0};
    return count;
}

// Lives apart from ViewController so that engine callbacks can hold it weakly: one that comes late
// finds the state gone instead of using a destroyed object.
struct ViewController::State : std::enable_shared_from_this<ViewController::State> {
    // The usual path is Creating, Scripts, Ready. make_anew goes back to Creating after a browser
    // crash, and callbacks test for Closed before they act on the view.
    enum class Phase { Creating, Scripts, Ready, Failed, Closed };

    ViewControllerSetup setup;
    Phase phase = Phase::Creating;
    // Recorded with failed_step by fail_with, so that create can report the cause once its wait is
    // over.
    HRESULT failure = S_OK;
    std::string failed_step;
    int scripts_pending = 0;
    bool for_opener = false;
    bool handed = false;    // a pop-up's web view is the engine's
    bool renewing = false;  // made anew after its browser process ended
    ProcessFailures failures;
    std::wstring last_source;  // the page to come back to in a new web view
    // The main frame's navigation under way: its id, the gesture its first
    // NavigationStarting reported, and its addresses, redirects in order.
    struct Navigation {
        UINT64 id = 0;
        Gesture gesture = Gesture::None;
        std::vector<url::Url> addresses;
    } navigation;
    int generation = 0;        // of the web view: one more each time it is made anew

    com_ptr<ICoreWebView2Controller> controller;
    com_ptr<ICoreWebView2> view;
    std::vector<std::function<void()>> removers;  // one per event registration
    bool visible = true;

    // A pop-up's request, once its handler has answered with this window.
    com_ptr<ICoreWebView2NewWindowRequestedEventArgs> popup_args;
    // Keeps the engine's request open after its event handler has returned, until Complete is
    // called.
    com_ptr<ICoreWebView2Deferral> popup_deferral;

    std::weak_ptr<State> weak() { return weak_from_this(); }

    // The common way out for a failed step. While the view is being renewed, failure ends in
    // give_up; for a window still being created, create finds the Failed phase and returns the
    // error; a pop-up has no caller waiting, so its request is answered and its window told.
    void fail_with(const char* step, HRESULT result) {
        if (phase == Phase::Closed || phase == Phase::Failed) return;
        if (renewing) return give_up(engine_error(step, result));
        phase = Phase::Failed;
        failure = result;
        failed_step = step;
        release_engine();
        if (!for_opener) return;
        answer_popup_without_window();
        // Posted instead of called, because failed destroys the window and this may be running
        // inside an engine callback that belongs to it.
        if (setup.failed && setup.post) setup.post(setup.failed);
    }

    // The request gets no window: the engine then opens nothing.
    void answer_popup_without_window() {
        // Both pointers are dropped after the answer, so a request is completed once even if
        // closing() follows a failure.
        if (!popup_args) return;
        popup_args->put_Handled(TRUE);
        if (popup_deferral) popup_deferral->Complete();
        popup_args.reset();
        popup_deferral.reset();
    }

    // The window has no web view and gets none.
    void give_up(const std::string& why) {
        if (phase == Phase::Closed) return;
        // The state is settled before fault is called, since that callback may end the process and
        // never return.
        phase = Phase::Failed;
        renewing = false;
        release_engine();
        if (setup.fault)
            setup.fault("WebView2: the browser process ended and no new web view could be made: " +
                        why);
    }

    // The order matters: event registrations are removed while the view still works, then the
    // controller is closed, and only then are the references dropped. A second call finds empty
    // members and does nothing, which lets closing() follow a failure.
    void release_engine() {
        for (auto& remove : removers) remove();
        removers.clear();
        if (controller) controller->Close();
        view.reset();
        controller.reset();
    }

    // Registers a handler on the current view and records how to undo it. The remover holds its
    // own reference to that view, so it does not depend on the view member. If registration fails,
    // nothing is recorded. The view must be set before this is called.
    template <class Handler, class Add, class Remove, class Function>
    HRESULT listen(Add add, Remove remove, Function function) {
        auto handler = make_callback<Handler>(std::move(function));
        EventRegistrationToken token{};
        const HRESULT result = (view.get()->*add)(handler.get(), &token);
        if (FAILED(result)) return result;
        // std::function needs a copyable target; the reference is shared.
        auto target = std::make_shared<com_ptr<ICoreWebView2>>(view.share());
        removers.push_back([target, remove, token] { (target->get()->*remove)(token); });
        return S_OK;
    }

    // The result says only whether the engine accepted the request; the controller itself, or the
    // error, comes later through controller_created.
    HRESULT start_controller() {
        auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [weak = weak()](HRESULT result, ICoreWebView2Controller* made) {
                if (auto self = weak.lock()) {
                    self->controller_created(result, made);
                } else if (made) {
                    // The state has gone while the engine worked, so nobody else is left to close
                    // this controller.
                    made->Close();
                }
                return S_OK;
            });
        return setup.environment->CreateCoreWebView2Controller(setup.parent, created.get());
    }

    void controller_created(HRESULT result, ICoreWebView2Controller* created) {
        if (phase != Phase::Creating) {
            // Closed while the engine worked: the controller is not wanted.
            if (created) created->Close();
            return;
        }
        // Success with a null controller counts as a failure too and is reported as E_POINTER,
        // because the success code would say nothing.
        if (FAILED(result) || !created)
            return fail_with("creating the web view", FAILED(result) ? result : E_POINTER);
        // The engine lends the pointer for the length of the callback; retain takes a reference of
        // our own.
        controller = com_ptr<ICoreWebView2Controller>::retain(created);
        if (const HRESULT got = controller->get_CoreWebView2(view.put()); FAILED(got) || !view)
            return fail_with("reaching the web view", FAILED(got) ? got : E_POINTER);
        if (const HRESULT set = apply_settings(); FAILED(set))
            return fail_with("changing the web view's settings", set);
        // resized() and visibility_changed() cannot reach a controller that does not exist yet, so
        // the size is read from the window now and the visibility from the member that remembered
        // it.
        RECT client{};
        GetClientRect(setup.parent, &client);
        controller->put_Bounds(client);
        controller->put_IsVisible(visible ? TRUE : FALSE);
        if (const HRESULT listened = listen_to_events(); FAILED(listened))
            return fail_with("listening to the web view", listened);
        // The engine takes a pop-up's view only without a filter of ours yet.
        if (!for_opener) {
            if (const HRESULT served = serve_local_origin(); FAILED(served))
                return fail_with("serving the local origin", served);
        }
        add_scripts();
    }

    HRESULT apply_settings() {
        com_ptr<ICoreWebView2Settings> settings;
        HRESULT result = view->get_Settings(settings.put());
        if (FAILED(result)) return result;
        if (!settings) return E_POINTER;
        // The first setting the engine refuses stops the rest, and the caller then fails the whole
        // view instead of running it half configured.
        if (FAILED(result = settings->put_AreDevToolsEnabled(FALSE))) return result;
        if (FAILED(result = settings->put_IsZoomControlEnabled(FALSE))) return result;
        return settings->put_IsStatusBarEnabled(FALSE);
    }

    void add_scripts() {
        // Phase and count are set before the first call, since script_added ignores results in any
        // other phase. With three scripts the count starts at 3, so only the third success reaches
        // 0, even if the first completes before the second is added.
        phase = Phase::Scripts;
        const auto& scripts = setup.options.document_start_scripts;
        scripts_pending = static_cast<int>(scripts.size());
        for (const auto& script : scripts) {
            auto done =
                make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                    [weak = weak()](HRESULT result, LPCWSTR) {
                        if (auto self = weak.lock()) self->script_added(result);
                        return S_OK;
                    });
            const HRESULT result =
                view->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), done.get());
            if (FAILED(result)) return fail_with("adding a document-start script", result);
            if (phase != Phase::Scripts) return;  // failed inside the call
        }
        // With no scripts no completion will ever arrive, so the next step is taken here.
        if (scripts.empty()) scripts_ready();
    }

    void script_added(HRESULT result) {
        // Results that arrive after another script has failed, or after the window has closed, no
        // longer count.
        if (phase != Phase::Scripts) return;
        if (FAILED(result)) return fail_with("adding a document-start script", result);
        if (--scripts_pending == 0) scripts_ready();
    }

    void scripts_ready() {
        phase = Phase::Ready;
        if (!for_opener) {
            navigate_first_page();
            return;
        }
        // A pop-up needs two things, finished scripts and an answer from the pop-up handler, and
        // they come in either order. Without popup_args the answer is still outstanding, and
        // adopt_popup makes the hand-over later.
        if (popup_args) hand_over();
    }

    void navigate_first_page() {
        const auto& options = setup.options;
        std::wstring first;
        // A renewed view returns to the page it last showed, or to the configured first page if
        // none was remembered. App content is turned into a local-origin address; any other page
        // is used as given, and an empty one becomes about:blank.
        if (renewing && !last_source.empty())
            first = last_source;
        else if (options.first_page_kind == FirstPage::AppContent)
            first = wide(local_origin_url(options.first_page));
        else
            first = wide(options.first_page.empty() ? "about:blank" : options.first_page);
        if (const HRESULT result = view->Navigate(first.c_str()); FAILED(result))
            return fail_with("opening the first page", result);
        // Cleared only once the engine has accepted the navigation, so that a failure at any
        // earlier step of a renewal still goes to give_up.
        renewing = false;
    }

    // The pop-up handler answered with this window.
    void adopt_popup(com_ptr<ICoreWebView2NewWindowRequestedEventArgs> args,
                     com_ptr<ICoreWebView2Deferral> deferral) {
        // Kept whatever the phase: during Creating or Scripts, scripts_ready() finds them here and
        // completes the hand-over.
        popup_args = std::move(args);
        popup_deferral = std::move(deferral);
        if (phase == Phase::Ready) {
            hand_over();
        } else if (phase == Phase::Failed || phase == Phase::Closed) {
            answer_popup_without_window();
        }
    }

    // The engine's order: settings and completed scripts before NewWindow,
    // the resource filter after it.
    void hand_over() {
        const HRESULT result = popup_args->put_NewWindow(view.get());
        // popup_args is still held at this point, so fail_with can answer the request without a
        // window.
        if (FAILED(result)) return fail_with("handing the pop-up's web view over", result);
        popup_args->put_Handled(TRUE);
        if (popup_deferral) popup_deferral->Complete();
        // Dropped as soon as the request is answered, so that a later failure or closing() does
        // not answer it again.
        popup_args.reset();
        popup_deferral.reset();
        // From here on a browser crash is handled as for an ordinary window; before this, it ends
        // the pop-up instead.
        handed = true;
        if (const HRESULT served = serve_local_origin(); FAILED(served))
            return fail_with("serving the local origin", served);
        if (setup.handed_over) setup.handed_over();
    }

    HRESULT serve_local_origin() {
        // The event is raised only for addresses that match a filter, so the handler is in place
        // before the filter starts sending it requests.
        HRESULT result = listen<ICoreWebView2WebResourceRequestedEventHandler>(
            &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
            [weak = weak()](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                if (auto self = weak.lock()) self->on_resource(args);
                return S_OK;
            });
        if (FAILED(result)) return result;
        return view->AddWebResourceRequestedFilter(kLocalOriginFilter,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }

    HRESULT listen_to_events() {
        HRESULT result = S_OK;
        // Without a handler navigations go ahead unasked, and no addresses are recorded, so
        // describe_download then leaves the gesture as it was.
        if (setup.options.on_navigation) {
            result = listen<ICoreWebView2NavigationStartingEventHandler>(
                &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                [weak = weak()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    if (auto self = weak.lock()) self->on_navigation(args);
                    return S_OK;
                });
            if (FAILED(result)) return result;
        }
        // Always: a window without a pop-up handler refuses, and the engine
        // never opens a window of its own.
        result = listen<ICoreWebView2NewWindowRequestedEventHandler>(
            &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
            [weak = weak()](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Even with the state gone the request is marked handled, as otherwise the engine
                // would open a window of its own.
                if (auto self = weak.lock())
                    self->on_popup(args);
                else if (args)
                    args->put_Handled(TRUE);
                return S_OK;
            });
        if (FAILED(result)) return result;
        if (setup.options.on_document_title) {
            result = listen<ICoreWebView2DocumentTitleChangedEventHandler>(
                &ICoreWebView2::add_DocumentTitleChanged,
                &ICoreWebView2::remove_DocumentTitleChanged,
                [weak = weak()](ICoreWebView2*, IUnknown*) {
                    if (auto self = weak.lock()) self->on_title();
                    return S_OK;
                });
            if (FAILED(result)) return result;
        }
        result = listen<ICoreWebView2ProcessFailedEventHandler>(
            &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
            [weak = weak()](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                if (auto self = weak.lock()) self->on_process_failed(args);
                return S_OK;
            });
        if (FAILED(result)) return result;
        result = listen<ICoreWebView2NavigationCompletedEventHandler>(
            &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
            [weak = weak()](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                // Stored after each navigation because, once the browser process has ended, the
                // view may be unable to name its page.
                if (auto self = weak.lock()) self->remember_source();
                return S_OK;
            });
        if (FAILED(result)) return result;
        result = listen<ICoreWebView2WindowCloseRequestedEventHandler>(
            &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
            [weak = weak()](ICoreWebView2*, IUnknown*) {
                if (auto self = weak.lock()) self->on_close_requested();
                return S_OK;
            });
        if (FAILED(result)) return result;
        return watch_downloads(view, setup.options.on_download, propose_in_a_folder_of_ours(view),
                               setup.download_progress, removers,
                               [weak = weak()](DownloadStarted& start) {
                                   if (auto self = weak.lock()) self->describe_download(start);
                               });
    }

    // The document the view shows (while a navigation starts, still the old one).
    std::optional<url::Url> current_document() const {
        task_string source;
        if (!view || FAILED(view->get_Source(source.put()))) return std::nullopt;
        return parse_engine_url(source.get());
    }

    // DownloadStarting says neither who started it nor whether the user did:
    // the document is the view's, and the gesture is the one of the main-frame
    // navigation that led to it, if the download's address was one of its own.
    void describe_download(DownloadStarted& start) const {
        start.initiator = current_document();
        if (!start.url) return;
        // If a click on /get redirects to /file.zip, the list holds both addresses and a download
        // of /file.zip takes the click's gesture. A download whose address is not in the list
        // keeps the gesture it came with.
        for (const auto& address : navigation.addresses)
            if (address.href() == start.url->href()) start.gesture = navigation.gesture;
    }

    void on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
        if (phase == Phase::Closed || !args) return;
        // A copy, because closing() clears the stored handler, which would otherwise be destroyed
        // while it runs.
        const NavigationHandler handler = setup.options.on_navigation;  // may close the window
        task_string uri;
        if (FAILED(args->get_Uri(uri.put()))) return;
        auto parsed = parse_engine_url(uri.get());
        if (!parsed || !handler) return;  // an address that does not parse proceeds unasked
        BOOL redirected = FALSE, user = FALSE;
        UINT64 id = 0;
        // A fact that cannot be read takes the value that claims least: not redirected, not
        // started by the user, no id.
        if (FAILED(args->get_IsRedirected(&redirected))) redirected = FALSE;
        if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;
        if (FAILED(args->get_NavigationId(&id))) id = 0;
        NavigationRequest request{*parsed, current_document(),
                                  user ? Gesture::User : Gesture::None};
        // A click on /a that redirects to /b raises this event twice with the same id. The first
        // call records the click's gesture and /a; the second matches the id, names /a as
        // initiator, reuses the gesture, and leaves the list as /a, /b. The id must match so that
        // a redirect is not joined to some earlier navigation.
        if (redirected && id == navigation.id && !navigation.addresses.empty()) {
            // Asked by the address that redirected, with the gesture of the start.
            request.initiator = navigation.addresses.back();
            request.gesture = navigation.gesture;
        } else {
            navigation = {id, request.gesture, {}};
        }
        navigation.addresses.push_back(*parsed);
        // The handler may close the window and let go of its view; this reference keeps the state
        // alive until the call is over.
        const auto keep = shared_from_this();
        if (handler(request) == NavigationDecision::Cancel) args->put_Cancel(TRUE);
    }

    // The handler gets an Opener with which it may build windows, and ViewController::create
    // enters each of them in the request's record. When the handler returns, the window it chose
    // receives the request to answer once its view is ready, and the others are destroyed.
    void on_popup(ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (!args) return;
        // Whatever happens below, the engine opens no window of its own.
        args->put_Handled(TRUE);
        const PopupHandler handler = setup.options.on_popup;
        if (phase == Phase::Closed || !handler) return;
        task_string uri;
        if (FAILED(args->get_Uri(uri.put()))) return;
        auto parsed = parse_engine_url(uri.get());
        if (!parsed) return;
        com_ptr<ICoreWebView2WindowFeatures> features;
        if (FAILED(args->get_WindowFeatures(features.put()))) features.reset();
        const RequestedFeatures requested = requested_features(features.get());
        BOOL user = FALSE;
        if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;

        const auto keep = shared_from_this();
        // Shared, because the application may keep its copy of the Opener beyond this call.
        auto request = std::make_shared<OpenerRecord>();
        request->environment = setup.environment.share();
        const PopupResponse response = handler(PopupRequest{
            std::move(*parsed), requested.position, requested.size, Opener(request),
            requesting_document(args), user ? Gesture::User : Gesture::None});
        // From now on create() refuses this Opener, so no window can join a request that has
        // already been decided.
        request->open = false;

        std::shared_ptr<State> target;
        // The answer counts only if its window was built for this very request. A window made
        // elsewhere matches no entry, target stays null, and the request remains refused.
        if (response.answer == PopupAnswer::Target && response.target) {
            for (const auto& weak_built : request->built) {
                auto built = weak_built.lock();
                if (built && built->setup.window.lock() == response.target->core()) target = built;
            }
        }
        // Windows built for this request but not handed over would never be shown.
        for (const auto& weak_built : request->built) {
            auto built = weak_built.lock();
            if (!built || built == target || built->phase == Phase::Closed) continue;
            if (built->setup.failed && built->setup.post) built->setup.post(built->setup.failed);
        }
        if (!target) return;
        // The chosen window is usually still waiting for its controller, so the deferral holds the
        // request open after this event returns.
        com_ptr<ICoreWebView2Deferral> deferral;
        if (FAILED(args->GetDeferral(deferral.put()))) deferral.reset();
        target->adopt_popup(com_ptr<ICoreWebView2NewWindowRequestedEventArgs>::retain(args),
                            std::move(deferral));
    }

    // The frame that asked, where the runtime names it (Args3); else the view's document.
    std::optional<url::Url> requesting_document(ICoreWebView2NewWindowRequestedEventArgs* args) {
        com_ptr<ICoreWebView2FrameInfo> frame;
        task_string source;
        // Each test relies on the one before: a runtime without Args3 gives null, and a missing
        // frame or address also falls through. If an embedded frame asks, its own address is
        // returned and not that of the page around it.
        if (auto args3 = com_ptr<ICoreWebView2NewWindowRequestedEventArgs>::retain(args)
                             .query<ICoreWebView2NewWindowRequestedEventArgs3>();
            args3 && SUCCEEDED(args3->get_OriginalSourceFrameInfo(frame.put())) && frame &&
            SUCCEEDED(frame->get_Source(source.put())) && source)
            return parse_engine_url(source.get());
        return current_document();
    }

    void on_title() {
        if (phase == Phase::Closed || !view) return;
        const DocumentTitleHandler handler = setup.options.on_document_title;
        // The handler is given a Window, so with the window already gone there is nothing to
        // report the title for.
        auto window = setup.window.lock();
        if (!handler || !window) return;
        task_string title;
        if (FAILED(view->get_DocumentTitle(title.put()))) return;
        std::string text = title ? narrow(title.get()) : std::string();
        // A document without a title may report its address instead.
        task_string source;
        // Such a title is passed on as an empty string, so the handler can tell an untitled
        // document from one with a name.
        if (!text.empty() && SUCCEEDED(view->get_Source(source.put())) && source &&
            is_address_title(text, narrow(source.get())))
            text.clear();
        const auto keep = shared_from_this();
        handler(Window(window), text);
    }

    // A closed web view may no longer say where it was.
    void remember_source() {
        task_string source;
        // An empty or unreadable address leaves the previous one in place, so a failing view does
        // not erase the page to come back to.
        if (view && SUCCEEDED(view->get_Source(source.put())) && source && *source.get())
            last_source = source.get();
    }

    void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
        if (phase == Phase::Closed || !args || !setup.post) return;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (FAILED(args->get_ProcessFailedKind(&kind))) return;
        const auto action = failures.failed(kind, ProcessFailures::Clock::now());
        if (action == ProcessFailureAction::None || action == ProcessFailureAction::KeepEnginePage)
            return;
        // This pop-up has not reached the engine yet, so there is no page to restore. Only the
        // actions that mean its browser is gone fail it; a reload is ignored.
        if (for_opener && !handed) {
            // The request died with the browser: the pop-up never opens.
            if (action == ProcessFailureAction::NewWebView || action == ProcessFailureAction::GiveUp)
                fail_with("waiting for the pop-up's page", E_ABORT);
            return;
        }
        // Read now, while the old view still exists; make_anew releases it before the new one
        // navigates.
        if (action == ProcessFailureAction::NewWebView) remember_source();
        // Out of the engine's callback: a new environment is waited for in a
        // nested loop.
        setup.post([weak = weak(), action, failed = generation] {
            auto self = weak.lock();
            if (!self || self->phase == Phase::Closed || self->generation != failed) return;
            if (action == ProcessFailureAction::Reload) {
                if (self->view) self->view->Reload();
            } else if (action == ProcessFailureAction::NewWebView) {
                self->make_anew();
            } else {
                self->give_up("it ended " + std::to_string(CrashCounter::kLimit) +
                              " times within a minute");
            }
        });
    }

    // The old web view is closed for good; the window gets a new one in a new
    // environment, on the page it showed.
    void make_anew() {
        // Held until the renewal has been asked for, because renew_environment is told which
        // environment has ended.
        const auto ended = setup.environment.share();
        release_engine();
        ++generation;
        // Set before renew_environment, which may run a nested loop in which the window can be
        // closed; a phase other than Creating afterwards shows that this has happened.
        phase = Phase::Creating;
        renewing = true;
        for_opener = false;  // the new web view is ours alone: it serves and navigates itself
        if (!setup.renew_environment) return give_up("no way to make a new environment");
        auto fresh = setup.renew_environment(ended.get());
        if (phase != Phase::Creating) return;  // closed meanwhile
        if (!fresh) return give_up(fresh.error().message);
        if (!*fresh) return give_up("no environment");
        setup.environment = std::move(*fresh);
        // Nothing waits here: the rest of the creation runs from controller_created, and renewing
        // sends any failure there to give_up.
        if (const HRESULT started = start_controller(); FAILED(started))
            give_up(engine_error("creating the web view", started));
    }

    void on_close_requested() {
        if (phase == Phase::Closed || !setup.post) return;
        // Posted, since closing would release the controller from inside its own event. The window
        // is held weakly and may be gone by the time this runs.
        setup.post([window = setup.window] {
            if (auto core = window.lock()) (void)core->close();
        });
    }

    void on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (phase == Phase::Closed || !args) return;
        com_ptr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return;
        task_string uri;
        if (FAILED(request->get_Uri(uri.put())) || !uri) return;
        auto answer = answer_local_request(setup.assets, narrow(uri.get()));
        // With no response set, here or on the failures above, the engine carries on with the
        // request as if it had not been intercepted.
        if (!answer) return;
        com_ptr<IStream> body;
        if (!answer->body.empty()) {
            // SHCreateMemStream copies the bytes, so the stream may outlive answer, and it returns
            // a reference that adopt takes over. An empty body is passed as a null stream.
            body = com_ptr<IStream>::adopt(
                SHCreateMemStream(answer->body.data(), static_cast<UINT>(answer->body.size())));
        }
        com_ptr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = setup.environment->CreateWebResourceResponse(
            body.get(), answer->status, wide(answer->reason).c_str(), wide(answer->headers).c_str(),
            response.put());
        if (SUCCEEDED(made) && response) args->put_Response(response.get());
    }
};

// All checks come before any engine work, so a refused setup leaves nothing behind. A pop-up's
// view comes back while still in creation and reports its outcome through handed_over or failed;
// any other is returned ready or as an error.
Result<std::unique_ptr<ViewController>> ViewController::create(ViewControllerSetup setup) {
    if (!setup.environment) return fail("WebView2: no browser environment");
    std::shared_ptr<OpenerRecord> request;
    if (setup.options.opener) {
        // The cast relies on the Opener having been made by on_popup, which puts an OpenerRecord
        // in it.
        request = std::static_pointer_cast<OpenerRecord>(setup.options.opener->environment());
        if (!request) return fail("the opener carries no browser environment");
        if (!request->open) return fail("the pop-up request has been answered already");
        if (request->environment.get() != setup.environment.get())
            return fail("the opener's browser environment is not the application's");
    } else if (in_engine_callback()) {
        // The wait below depends on further engine callbacks, and WebView2 does not deliver those
        // while one is still running, so the wait would not end.
        return fail("a window without an opener cannot be built inside an engine callback");
    }

    auto state = std::make_shared<State>();
    state->setup = std::move(setup);
    state->for_opener = static_cast<bool>(request);
    // Entered while the handler is still running, so that on_popup can find this state when the
    // handler names its window.
    if (request) request->built.push_back(state);
    // The request's record holds its environment: a pop-up that kept it for
    // its whole life would keep an ended browser's environment alive.
    state->setup.options.opener.reset();

    const HRESULT started = state->start_controller();
    if (FAILED(started)) {
        state->phase = State::Phase::Failed;
        return fail(engine_error("creating the web view", started));
    }
    // From here the ViewController owns the state, and an early return closes it through the
    // destructor.
    std::unique_ptr<ViewController> view(new ViewController(state));
    // A pop-up must not wait here: its handler has to return before the engine can deliver the
    // controller.
    if (state->for_opener) return view;

    const bool waited = state->setup.pump([&state] {
        return state->phase != State::Phase::Creating && state->phase != State::Phase::Scripts;
    });
    // Checked before waited, so that a known cause is reported in preference to the general
    // message below.
    if (state->phase == State::Phase::Failed)
        return fail(engine_error(state->failed_step.c_str(), state->failure));
    // Reached when the loop stopped before the view was ready, or when the window was closed
    // during the wait.
    if (!waited || state->phase != State::Phase::Ready) {
        view->closing();
        return fail("WebView2: the program ended before the web view was ready");
    }
    return view;
}

ViewController::~ViewController() { closing(); }

void ViewController::resized(const RECT& client) {
    // A size that arrives before the controller exists can be dropped, because controller_created
    // reads the client area itself.
    if (state_->controller) state_->controller->put_Bounds(client);
}

void ViewController::moved() {
    if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void ViewController::visibility_changed(bool visible) {
    // Remembered even without a controller, so that one created later, also after a crash, starts
    // with the right visibility.
    state_->visible = visible;
    if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void ViewController::focus() {
    if (state_->controller)
        state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// May be called repeatedly: the window calls it, and the destructor calls it again. Closed is set
// first, so that callbacks raised while the engine is being released find the view closed and
// leave it alone. A pop-up request still waiting is answered without a window.
void ViewController::closing() {
    auto& state = *state_;
    if (state.phase == State::Phase::Closed) return;
    state.phase = State::Phase::Closed;
    state.answer_popup_without_window();
    state.release_engine();
    // The handlers hold application handles; dropping them breaks the cycle.
    auto& options = state.setup.options;
    // A handler that is running at this moment is unaffected, as the event methods call their own
    // copies.
    options.on_navigation = nullptr;
    options.on_popup = nullptr;
    options.on_download = nullptr;
    options.on_document_title = nullptr;
    options.opener.reset();
}

}  // namespace plenora::host::win32
