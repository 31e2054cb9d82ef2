/*
 * Merges the running downloads into one indicator state and limits how often it is shown. Starts,
 * progress, ends and ticks change the stored state and then call update, which compares the wanted
 * view with the last one shown and either shows it or asks for a later tick. The batch is emptied
 * as soon as no download in it runs; from then on error_until_ alone keeps a failure visible.
 * Requests for attention are tracked separately in asked_.
 */
#include "host/download_progress.hpp"

#include <algorithm>
#include <cmath>

namespace plenora::host {

ProgressView combine(std::span<const BatchEntry> batch) {
    bool running = false, running_known = false, failed = false;
    // Sums of byte counts: wider than any one count, so no overflow.
    long double done = 0, total = 0;
    for (const BatchEntry& entry : batch) {
        const auto& figures = entry.figures;
        // A total of zero counts as unknown, which keeps the division below from having a zero
        // divisor.
        const bool known = figures.total && *figures.total > 0;
        switch (entry.status) {
            case DownloadStatus::Running:
                running = true;
                if (!known) break;
                running_known = true;
                // Capped, so a download that receives more than its announced total cannot hide
                // what the others still lack.
                done += static_cast<long double>(std::min(figures.received, *figures.total));
                total += static_cast<long double>(*figures.total);
                break;
            case DownloadStatus::Completed:
                if (!known) break;
                done += static_cast<long double>(*figures.total);
                total += static_cast<long double>(*figures.total);
                break;
            case DownloadStatus::Failed:
                failed = true;
                break;
        }
    }
    if (!running) {
        if (failed) return {ProgressState::Error, kProgressScale};
        return {};
    }
    if (!running_known) return {ProgressState::Indeterminate, 0};
    // One download at 30 of 100 bytes and a completed one of 100 give 130 of 200, or 650. Rounding
    // down keeps 999.9 from showing as complete.
    const auto permille = std::floor(done * kProgressScale / total);
    return {ProgressState::Normal,
            static_cast<std::uint32_t>(std::min<long double>(permille, kProgressScale))};
}

DownloadProgress::DownloadProgress(Seams seams) : seams_(std::move(seams)) {}

void DownloadProgress::started(DownloadId id, DownloadFigures figures) {
    if (batch_.empty()) error_until_.reset();  // a new batch: the last one's error is over
    batch_[id] = BatchEntry{DownloadStatus::Running, figures};
    update();
}

void DownloadProgress::progressed(DownloadId id, DownloadFigures figures) {
    const auto found = batch_.find(id);
    // Drops events for ids that are not in the batch or have already ended, so a late one cannot
    // change an ended download's figures.
    if (found == batch_.end() || found->second.status != DownloadStatus::Running) return;
    found->second.figures = figures;
    update();
}

void DownloadProgress::finished(DownloadId id, DownloadEnd how) {
    const auto found = batch_.find(id);
    if (found == batch_.end() || found->second.status != DownloadStatus::Running) return;
    found->second.status =
        how == DownloadEnd::Completed ? DownloadStatus::Completed : DownloadStatus::Failed;
    const bool last = std::none_of(batch_.begin(), batch_.end(), [](const auto& entry) {
        return entry.second.status == DownloadStatus::Running;
    });
    if (last) {
        // Has to run before the clear, as the failed entries are what combine reads the error
        // from.
        if (combine(entries()).state == ProgressState::Error)
            error_until_ = seams_.now() + kErrorHold;
        batch_.clear();
    }
    // One request stands for all downloads that end until a window is activated.
    if (!asked_ && !seams_.window_active()) {
        asked_ = true;
        seams_.attention(Attention::Ask);
    }
    update();
}

void DownloadProgress::window_activated() {
    if (!asked_) return;
    asked_ = false;
    seams_.attention(Attention::Stop);
}

void DownloadProgress::tick() {
    // The requested wake has been used up; without the reset, update could take an equal time for
    // one still pending.
    wake_at_.reset();
    update();
}

std::vector<BatchEntry> DownloadProgress::entries() const {
    std::vector<BatchEntry> all;
    all.reserve(batch_.size());
    for (const auto& [_, entry] : batch_) all.push_back(entry);
    return all;
}

ProgressView DownloadProgress::wanted() const {
    if (!batch_.empty()) return combine(entries());
    if (error_until_) return {ProgressState::Error, kProgressScale};
    return {};
}

void DownloadProgress::update() {
    const auto now = seams_.now();
    if (error_until_ && now >= *error_until_) error_until_.reset();
    const ProgressView want = wanted();
    std::optional<Clock::time_point> wake;
    if (want != shown_) {
        // A view shown at 1000 ms holds back a change at 1100 ms until 1250 ms. The first view has
        // no predecessor and is due at once.
        const auto due = shown_at_ ? *shown_at_ + kInterval : now;
        if (now >= due) {
            shown_ = want;
            shown_at_ = now;
            seams_.show(want);
        } else {
            wake = due;
        }
    }
    // There is one timer, so the earlier of the two times wins; the tick it causes asks for the
    // other if still needed.
    if (error_until_ && (!wake || *error_until_ < *wake)) wake = error_until_;
    if (!wake || wake == wake_at_) return;
    wake_at_ = wake;
    // Rounded up, as a delay cut to whole milliseconds could end just before the due time.
    seams_.wake_after(std::chrono::ceil<std::chrono::milliseconds>(*wake - now));
}

}  // namespace plenora::host
