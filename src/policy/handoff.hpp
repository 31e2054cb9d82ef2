// The one way policy code gives a URL to the system's default handler, and
// what a page of another site must do before its URL goes there.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/hand_off.hpp"
#include "host/url/url.hpp"
#include "host/window.hpp"
#include "policy/requester.hpp"

namespace plenora::policy {

// Opens a URL's text with the system's default handler for its kind; what
// the system makes of it is not reported back.
using PassToSystem = std::function<void(std::string_view href)>;

enum class HandOff { Passed, Withheld, Asked, Dropped };

// Gives the URL's full text to open, unless its scheme is one whose handler
// is known to start code or show files a page chooses (file, smb, nfs, drive
// letters, ms-msdt, search-ms and the like; the table is in handoff.cpp).
HandOff hand_off(const url::Url& url, const PassToSystem& pass);

// Asks the user whether a site may open a link of a scheme; the answer comes
// later, once.
using AskUser =
    std::function<void(host::HandOffQuestion, std::function<void(host::HandOffAnswer)>)>;

// What the user let other sites hand to the system in this run: an Open holds
// for that site and scheme until the program ends. One question at a time:
// what another page asks while one is on screen is dropped.
class HandOffConsent {
public:
    bool given(const std::string& site, std::string_view scheme) const {
        return given_.count({site, std::string(scheme)}) != 0;
    }
    void give(std::string site, std::string scheme) {
        given_.emplace(std::move(site), std::move(scheme));
    }
    bool asking() const { return asking_; }
    void set_asking(bool asking) { asking_ = asking; }

private:
    std::set<std::pair<std::string, std::string>> given_;
    bool asking_ = false;
};

HandOffConsent& process_hand_off_consent();

struct HandOffSeams {
    PassToSystem pass;
    AskUser ask;
    HandOffConsent* consent = nullptr;
};

// Who asks for a hand-off, as the host reported it.
struct Asker {
    Requester requester = Requester::OtherSite;
    std::optional<Site> site;
    host::Gesture gesture = host::Gesture::None;
};

// The service's pages hand over as hand_off does. Another site's only from
// the user's gesture and with the user's Open for that site and scheme: asked
// now if not given yet, and the URL goes when the answer is Open. Without a
// gesture, a site to name, or while another question is up: dropped.
HandOff request_hand_off(const url::Url& url, const Asker& asker, const HandOffSeams& seams);

}  // namespace plenora::policy
