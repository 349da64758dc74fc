#pragma once
// The purchase facade. No store is attached in this game: Init only records its completion, buying and
// restoring do nothing, ownership answers false. A store binding would report through OnFinishInit and
// OnFinishPurchase. Main thread only.
#include "data/SingletonComponent.h"
#include "services/ServiceEvent.h"

#include <functional>
#include <string>
#include <vector>

class IAPService : public SingletonComponent<IAPService> {
public:
    using Callback = std::function<void(bool)>;

    bool isInitSuccess = false;
    // Raised with the product id after a successful purchase.
    static inline ServiceEvent<const std::string&> EventPurchaseSuccess;
    std::vector<Callback> onFinishBuyProccess;
    Callback onInitProccess;

    void Init(const std::vector<std::string>* consumable, const std::vector<std::string>* nonConsumable,
              const std::vector<std::string>* subscription, Callback onComplete);
    // Init with no lists; its completion sends "iap_initial".
    static void InitIAPService();

    bool IsInitSuccess() const { return isInitSuccess; }
    void BuyItemWithProductID(const std::string& productId, Callback onComplete);
    void RestorePurchased();
    bool IsPurachaseWithProductID(const std::string& productID, Callback callback);
    std::string GetLocalPriceString(const std::string& productId, const std::string& defaultPrice) const;

    void SetListConsumableItem(std::vector<std::string> ids) { listConsumable = std::move(ids); }
    const std::vector<std::string>& GetListConsumableItem() const { return listConsumable; }
    void SetListNonConsumable(std::vector<std::string> ids) { listNonConsumable = std::move(ids); }
    const std::vector<std::string>& GetListNonConsumableItem() const { return listNonConsumable; }
    void SetListSubcriptionItem(std::vector<std::string> ids) { listsubcription = std::move(ids); }
    const std::vector<std::string>& GetListSubcriptionItem() const { return listsubcription; }

    // Reports from a store binding.
    void OnFinishInit(bool ok);
    void OnFinishPurchase(bool ok, const std::string& productID, const std::string& errorMessage);
    void OnFinishAppleRestore(bool ok, const std::string& data);

    static void DeclareFields(engine::FieldList<IAPService>&) {}

private:
    void OnFinishBuyProccess(bool success);
    void CallBuyProcess(bool ok);

    std::vector<std::string> listConsumable, listNonConsumable, listsubcription;
};
