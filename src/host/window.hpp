// Windows: a cheap-to-copy handle, the description a window is built from,
// and the callbacks a web view can carry.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/error.hpp"
#include "host/geometry.hpp"
#include "host/url/url.hpp"

namespace plenora::host {

class Window;
class WindowCore;

enum class NavigationDecision { Proceed, Cancel };
enum class DownloadDecision { Allow, Cancel };
enum class PopupAnswer { Target, Refuse };

// Whether the engine says the user's own action (a click, a key press) led
// to a navigation, pop-up or download.
enum class Gesture { None, User };

// The requesting web view's browser environment. A pop-up built with it can
// become the target of the request, so the opening script keeps its handle.
class Opener {
public:
    Opener() = default;
    explicit Opener(std::shared_ptr<void> environment) : environment_(std::move(environment)) {}
    const std::shared_ptr<void>& environment() const { return environment_; }

private:
    std::shared_ptr<void> environment_;
};

// A top-level navigation put to the navigation handler.
struct NavigationRequest {
    url::Url url;
    // The address of the document that started it, as near as the engine
    // says (for a redirect, the address that redirected); none when unknown.
    std::optional<url::Url> initiator{};
    Gesture gesture = Gesture::None;
};

struct PopupRequest {
    url::Url url;
    // What the page asked for, when the engine reports it with the request.
    // WebKitGTK reports features only after the request; its backend applies
    // a requested position itself to windows built with this opener.
    std::optional<LogicalPosition> position;
    std::optional<LogicalSize> size;
    Opener opener;
    std::optional<url::Url> initiator{};  // the document that asked, as for navigations
    Gesture gesture = Gesture::None;
};

struct PopupResponse;

// Names one download for its whole life (host/downloads.hpp gives them out).
struct DownloadId {
    std::uint64_t value = 0;
    friend auto operator<=>(const DownloadId&, const DownloadId&) = default;
};

struct DownloadStarted {
    DownloadId id;
    std::optional<url::Url> url;        // none when the engine's URL does not parse
    std::filesystem::path destination;  // the engine's proposal; the handler may replace it
    // The document it came from and whether the user asked for it, as near as
    // the engine says (each backend names the facts it uses).
    std::optional<url::Url> initiator{};
    Gesture gesture = Gesture::None;
};

struct DownloadFinished {
    DownloadId id;
    std::optional<url::Url> url;
    std::optional<std::filesystem::path> path;
    bool success = false;
};

using DownloadEvent = std::variant<DownloadStarted, DownloadFinished>;

using NavigationHandler = std::function<NavigationDecision(const NavigationRequest&)>;
using PopupHandler = std::function<PopupResponse(const PopupRequest&)>;
using DownloadHandler = std::function<DownloadDecision(DownloadEvent&)>;
using DocumentTitleHandler = std::function<void(const Window&, std::string_view title)>;

enum class FirstPage { AppContent, External };

struct WindowOptions {
    std::string label;
    // AppContent: a path among the embedded assets ("index.html");
    // External: a URL the engine loads as given ("about:blank").
    FirstPage first_page_kind = FirstPage::External;
    std::string first_page;
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;
    std::vector<std::string> document_start_scripts;  // run in every frame
    NavigationHandler on_navigation;
    PopupHandler on_popup;
    DownloadHandler on_download;
    DocumentTitleHandler on_document_title;
    std::optional<Opener> opener;
};

// A live window, found by label. Every call fails once the window is gone.
class Window {
public:
    explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

    const std::string& label() const;

    Result<bool> is_maximized() const;
    Result<bool> is_minimized() const;
    Result<bool> is_visible() const;
    Result<bool> is_decorated() const;
    Result<bool> is_fullscreen() const;
    Result<PhysicalSize> inner_size() const;
    Result<PhysicalPosition> outer_position() const;
    Result<double> scale_factor() const;
    Result<std::string> title() const;

    Result<void> set_title(std::string_view title) const;
    Result<void> set_decorations(bool decorated) const;
    Result<void> set_position(PhysicalPosition position) const;
    Result<void> set_inner_size(PhysicalSize size) const;
    Result<void> maximize() const;
    Result<void> minimize() const;
    Result<void> unminimize() const;
    Result<void> set_fullscreen(bool fullscreen) const;
    Result<void> show() const;
    Result<void> set_focus() const;
    Result<void> close() const;

    const std::shared_ptr<WindowCore>& core() const { return core_; }

private:
    std::shared_ptr<WindowCore> core_;
};

struct PopupResponse {
    PopupAnswer answer = PopupAnswer::Refuse;
    std::optional<Window> target;  // set when answer is Target

    static PopupResponse refuse() { return {}; }
    static PopupResponse target_window(Window window) {
        return {PopupAnswer::Target, std::move(window)};
    }
};

// What a backend implements for one window; fakes in tests implement it too.
class WindowCore {
public:
    virtual ~WindowCore() = default;
    virtual const std::string& label() const = 0;
    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_decorated() const = 0;
    virtual Result<bool> is_fullscreen() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<double> scale_factor() const = 0;
    virtual Result<std::string> title() const = 0;
    virtual Result<void> set_title(std::string_view title) = 0;
    virtual Result<void> set_decorations(bool decorated) = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    virtual Result<void> set_inner_size(PhysicalSize size) = 0;
    virtual Result<void> maximize() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> close() = 0;
};

}  // namespace plenora::host
