#include "screens/AdCard.h"

#include "platform/sdk/IronSourceSdk.h"

#include <cmath>

std::string AdCard::CountdownText(const std::string& kind, double left) {
    const long s = std::max(0L, static_cast<long>(std::ceil(left)));
    return (kind == "rewarded" ? "Reward in " : "Ends in ") + std::to_string(s);
}

void AdCard::Update() {
    const auto& ad = engine::sdk::IronSource::Agent().showing();
    const bool shown = !ad.kind.empty();
    if (card && card->activeSelf() != shown) card->SetActive(shown);
    if (loadingBox && loadingBox->activeSelf() == shown) loadingBox->SetActive(!shown);
    if (!shown) return;
    const double now = engine::sdk::IronSource::Clock();
    if (countdownLabel) countdownLabel->SetText(CountdownText(ad.kind, ad.openedAt + ad.length - now));
    const bool closable = ad.kind == "interstitial" && now >= ad.closableAt;
    if (closeBtn && closeBtn->activeSelf() != closable) closeBtn->SetActive(closable);
}

void AdCard::OnCloseClick() { engine::sdk::IronSource::Agent().CloseShown(); }

CADENCE_COMPONENT(AdCard);
