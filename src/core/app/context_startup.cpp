#include "core/app/context_startup.h"
#include "core/base/log.h"
#include "core/base/process.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace noctavo {

ContextOutcome build_context_on_thread(EmbeddedPage page, const StackedThreadRunner& run, const ContextBuilder& build) {
    ContextOutcome outcome;
    std::string failure;
    // The body catches everything: an exception must not cross the thread's boundary.
    auto body = [&] {
        try {
            outcome.context.emplace(build(std::move(page)));
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error";
        }
    };
    if (auto start_error = run(kContextThreadStackSize, body)) {
        outcome.context.reset();
        outcome.error = std::string(kLogPrefix) + "could not start the configuration thread: " + *start_error;
        return outcome;
    }
    if (!outcome.context) {
        outcome.error = std::string(kLogPrefix) + "could not build the application configuration: " +
                        (failure.empty() ? std::string("no result") : failure);
    }
    return outcome;
}

AppContext obtain_context_or_exit(EmbeddedPage page, const StackedThreadRunner& run, const ContextBuilder& build) {
    ContextOutcome outcome = build_context_on_thread(std::move(page), run, build);
    if (!outcome.context) {
        log_line(std::string_view(outcome.error).substr(kLogPrefix.size()));
        end_process(kContextFailureExitCode);
    }
    return std::move(*outcome.context);
}

}  // namespace noctavo
