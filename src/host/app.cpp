/*
 * Keeps tracked resources under rising ids, and gathers the modules and setup hook for the
 * builder.
 */
#include "host/app.hpp"

namespace plenora::host {

ResourceId ResourceTable::add(std::unique_ptr<Resource> resource) {
    const ResourceId id = next_++;
    entries_.emplace_back(id, std::move(resource));
    return id;
}

void ResourceTable::clear() {
    // Reset one by one, since the vector's own clear() promises no order of destruction.
    for (auto& entry : entries_) entry.second.reset();
    entries_.clear();
}

AppBuilder& AppBuilder::module(std::unique_ptr<Module> module) {
    modules_.push_back(std::move(module));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    // A second call replaces the earlier hook.
    setup_ = std::move(hook);
    return *this;
}

}  // namespace plenora::host
