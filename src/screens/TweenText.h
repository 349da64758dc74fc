#pragma once
// Morphs a label from one text to another letter by letter through the alphabet. Started by enabling it
// with from and to set.
#include "platform/GameObject.h"
#include "platform/ui/UITweener.h"
#include "platform/ui/UIWidget.h"

#include <string>

class TweenText : public engine::UITweener {
public:
    std::string from = "a";
    std::string to = "a";
    std::string header;
    engine::Ref<engine::UIWidget> mWidget;
    engine::Ref<engine::UIPanel> mPanel;

    const std::string& number() const { return _number; }
    void SetNumber(const std::string& value);

    void Awake() override;
    static void DeclareFields(engine::FieldList<TweenText>& f);

protected:
    void OnUpdate(float factor, bool isFinished) override;

private:
    std::string _number;
};
