#pragma once
// Counts a label from one whole number to another (the currency count after a purchase, the rank).
#include "platform/GameObject.h"
#include "platform/ui/UITweener.h"
#include "platform/ui/UIWidget.h"

#include <cstdint>
#include <string>

class TweenNumber : public engine::UITweener {
public:
    int64_t from = 1;
    int64_t to = 1;
    std::string header;
    engine::Ref<engine::UIWidget> mWidget;
    engine::Ref<engine::UIPanel> mPanel;

    int64_t number() const { return _number; }
    void SetNumber(int64_t value);

    void Awake() override;
    // Starts a count on `go` from the value it showed last to `number`.
    static TweenNumber* Begin(engine::GameObject* go, float duration, int64_t number);

    static void DeclareFields(engine::FieldList<TweenNumber>& f);

protected:
    void OnUpdate(float factor, bool isFinished) override;

private:
    void FindWidget();
    int64_t _number = 0;
};
