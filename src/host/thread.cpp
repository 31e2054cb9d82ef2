#include "host/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace plenora::host {

namespace {

struct Attributes {
    pthread_attr_t attr;
    int status;
    Attributes() : status(pthread_attr_init(&attr)) {}
    ~Attributes() {
        if (status == 0) pthread_attr_destroy(&attr);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

struct Launch {
    std::function<void()>* job;
    std::string name;
};

// An exception leaving the job is a broken invariant: noexcept turns it into
// std::terminate on this thread instead of unwinding into C code.
void* thread_main(void* raw) noexcept {
    auto* launch = static_cast<Launch*>(raw);
#if defined(__GLIBC__)
    if (!launch->name.empty()) {
        // Linux keeps at most 15 characters.
        const std::string shown = launch->name.substr(0, 15);
        pthread_setname_np(pthread_self(), shown.c_str());
    }
#endif
    (*launch->job)();
    return nullptr;
}

Error system_error(int code) { return Error{std::strerror(code)}; }

}  // namespace

Result<void> run_on_thread(const ThreadOptions& options, std::function<void()> job) {
    Attributes attributes;
    if (attributes.status != 0) return unexpected(system_error(attributes.status));
    if (int rc = pthread_attr_setstacksize(&attributes.attr, options.stack_size); rc != 0)
        return unexpected(system_error(rc));

    Launch launch{&job, std::string(options.name)};
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attributes.attr, thread_main, &launch); rc != 0)
        return unexpected(system_error(rc));
    // Joining a thread we just created can only fail on a broken invariant.
    if (pthread_join(thread, nullptr) != 0) expected_violation();
    return {};
}

}  // namespace plenora::host
