/*
 * Holds the callbacks of the purchase flow and passes a store's reports on to them. Init stores
 * one completion and subscribes the tracker's purchase count; OnFinishInit later answers that
 * completion, and OnFinishPurchase goes through the buy-process callbacks before it raises the
 * product event or logs an error.
 */
#include "services/IAPService.h"

#include "platform/Log.h"
#include "services/AnalyticService.h"
#include "services/UserPropertiesTracker.h"

CADENCE_COMPONENT(IAPService);

void IAPService::Init(const std::vector<std::string>*, const std::vector<std::string>*, const std::vector<std::string>*,
                      Callback onComplete) {
    // Once a store has reported success, a further Init changes nothing: its completion is neither
    // stored nor called. Before that, a new completion replaces the earlier one.
    if (isInitSuccess) return;
    // No store is contacted. Each call before the store reports adds one more buy-process subscription.
    onInitProccess = std::move(onComplete);
    onFinishBuyProccess.push_back([this](bool ok) { OnFinishBuyProccess(ok); });
}

void IAPService::InitIAPService() {
    Instance()->Init(nullptr, nullptr, nullptr, [](bool ok) {
        AnalyticService::Instance()->LogEvent("iap_initial", {{"Value", std::string(ok ? "Successed" : "Failed")}},
                                              ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    });
}

void IAPService::BuyItemWithProductID(const std::string&, Callback) {}
void IAPService::RestorePurchased() {}
bool IAPService::IsPurachaseWithProductID(const std::string&, Callback) { return false; }

std::string IAPService::GetLocalPriceString(const std::string&, const std::string& defaultPrice) const {
    return isInitSuccess ? std::string() : defaultPrice;
}

void IAPService::OnFinishInit(bool ok) {
    // Set before the completion runs, so a callback that asks IsInitSuccess sees the new state.
    // The completion is kept, and a second report would call it again.
    isInitSuccess = ok;
    if (onInitProccess) onInitProccess(ok);
}

void IAPService::CallBuyProcess(bool ok) {
    // A callback added during the loop is first called on the next report; pushing into the vector
    // being walked could invalidate the iteration.
    auto copy = onFinishBuyProccess;  // a callback may subscribe more
    for (auto& cb : copy)
        if (cb) cb(ok);
}

void IAPService::OnFinishPurchase(bool ok, const std::string& productID, const std::string& errorMessage) {
    CallBuyProcess(ok);
    if (ok && EventPurchaseSuccess.HasSubscribers()) {
        EventPurchaseSuccess.Raise(productID);
        return;
    }
    // A success nobody listens to is reported as a failure too: the buy-process callbacks hear true, then false.
    engine::Debug::LogError("[IAPService : ] " + errorMessage);
    CallBuyProcess(false);
}

void IAPService::OnFinishAppleRestore(bool, const std::string&) {}

void IAPService::OnFinishBuyProccess(bool success) {
    // Only a true result counts, so the false that follows an unheard success leaves the tracker's
    // count alone.
    if (!success) return;
    engine::Debug::Log("IAP on finish buy process userpropertie");
    if (UserPropertiesTracker* t = UserPropertiesTracker::Instance()) t->AddIAPLtvCount();
}
