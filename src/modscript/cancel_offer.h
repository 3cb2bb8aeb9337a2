#pragma once
// The player's Cancel while a script runs: offered for as long as the run can
// be stopped, and no longer. The installer and the uninstaller share it.

#include "modscript/script_host.h"

#include <functional>
#include <utility>

namespace dln::modscript {

class CancelOffer {
public:
    // show(true) offers the button, show(false) takes it away.
    explicit CancelOffer(std::function<void(bool shown)> show) : show_(std::move(show)) {}
    CancelOffer(const CancelOffer&) = delete;
    CancelOffer& operator=(const CancelOffer&) = delete;

    // Withdraws the offer when the run is left, whichever way.
    struct [[nodiscard]] Scope {
        explicit Scope(CancelOffer& o) : offer(o) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() { offer.Withdraw(); }
        CancelOffer& offer;
    };

    // Offers Cancel for host's run until Withdraw, or until the scope ends.
    Scope Offer(ScriptHost& host) {
        running_ = &host;
        show_(true);
        return Scope(*this);
    }
    // The run is over (its outcome is about to be handled): no more Cancel.
    void Withdraw() {
        running_ = nullptr;
        show_(false);
    }
    // The player pressed Cancel: stops the run. False when none runs.
    bool Cancel() {
        if (running_ == nullptr) {
            return false;
        }
        running_->Cancel();
        return true;
    }

private:
    std::function<void(bool)> show_;
    ScriptHost* running_ = nullptr;
};

} // namespace dln::modscript
