// Download progress on the taskbar button or dock icon: every window's
// downloads combined into one indicator, throttled, and a request for the
// user's attention when one ends while the program is in the background.
// Backends feed it their engines' download events and show what it decides.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "host/window.hpp"

namespace plenora::host {

enum class ProgressState { Hidden, Indeterminate, Normal, Error };

struct ProgressView {
    ProgressState state = ProgressState::Hidden;
    std::uint32_t permille = 0;  // Normal and Error: how much is done, in thousandths
    friend bool operator==(const ProgressView&, const ProgressView&) = default;
};

inline constexpr std::uint32_t kProgressScale = 1000;

struct DownloadFigures {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // none when the server gave no length
};

enum class DownloadStatus { Running, Completed, Failed };
enum class DownloadEnd { Completed, Failed };

// One download of the present batch: the batch begins with a download while
// none runs and lasts until the last of its downloads ends.
struct BatchEntry {
    DownloadStatus status = DownloadStatus::Running;
    DownloadFigures figures;
};

// The combining rule. While any runs: received over total for the downloads
// whose total is known (completed ones count as whole, failed ones not at
// all), indeterminate when no running one has a known total. Once none runs:
// Error when one failed, else Hidden.
ProgressView combine(std::span<const BatchEntry> batch);

enum class Attention { Ask, Stop };

class DownloadProgress {
public:
    using Clock = std::chrono::steady_clock;
    // At most one update per interval, however fast the bytes come.
    static constexpr std::chrono::milliseconds kInterval{250};
    // How long a failed batch shows its error before the indicator goes.
    static constexpr std::chrono::milliseconds kErrorHold{3000};

    struct Seams {
        std::function<Clock::time_point()> now;
        // Calls tick() once after the delay; a later call replaces an earlier one.
        std::function<void(std::chrono::milliseconds)> wake_after;
        std::function<void(const ProgressView&)> show;
        std::function<bool()> window_active;  // is any window of the program active
        std::function<void(Attention)> attention;
    };

    explicit DownloadProgress(Seams seams);

    // A download that is going to be written (not one refused at its start).
    void started(DownloadId id, DownloadFigures figures);
    void progressed(DownloadId id, DownloadFigures figures);
    void finished(DownloadId id, DownloadEnd how);
    // A window of the program became active: attention is no longer needed.
    void window_activated();
    void tick();

    // What was shown last.
    const ProgressView& shown() const { return shown_; }

private:
    std::vector<BatchEntry> entries() const;
    ProgressView wanted() const;
    void update();

    Seams seams_;
    std::map<DownloadId, BatchEntry> batch_;
    std::optional<Clock::time_point> error_until_;
    ProgressView shown_;
    std::optional<Clock::time_point> shown_at_;
    std::optional<Clock::time_point> wake_at_;
    bool asked_ = false;
};

}  // namespace plenora::host
