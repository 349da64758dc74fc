// Every component type of the engine, registered by name so scene and template files can create them.
// scripts/check-layers.py checks that every CADENCE_COMPONENT of the engine is listed here.
#include "app/Startup.h"

extern "C" void cadence_register_component_Animator();  // platform/Animator.cpp
extern "C" void cadence_register_component_BoxCollider();  // platform/Physics.cpp
extern "C" void cadence_register_component_SphereCollider();  // platform/Physics.cpp
extern "C" void cadence_register_component_CapsuleCollider();  // platform/Physics.cpp
extern "C" void cadence_register_component_Rigidbody();  // platform/Physics.cpp
extern "C" void cadence_register_component_MeshShape();  // platform/Visuals.cpp
extern "C" void cadence_register_component_RunnerFigure();  // platform/Visuals.cpp
extern "C" void cadence_register_component_ParticleSystem();  // platform/Visuals.cpp
extern "C" void cadence_register_component_LineRenderer();  // platform/Visuals.cpp
extern "C" void cadence_register_component_Camera();  // platform/Visuals.cpp
extern "C" void cadence_register_component_Light();  // platform/Visuals.cpp
extern "C" void cadence_register_component_AudioSource();  // platform/audio/AudioSource.cpp
extern "C" void cadence_register_component_UIAnchor();  // platform/ui/UIAnchor.cpp
extern "C" void cadence_register_component_UIBoxCollider();  // platform/ui/UIEvents.cpp
extern "C" void cadence_register_component_UIButton();  // platform/ui/UIEvents.cpp
extern "C" void cadence_register_component_UIEventListener();  // platform/ui/UIEvents.cpp
extern "C" void cadence_register_component_UIGrid();  // platform/ui/UIGrid.cpp
extern "C" void cadence_register_component_UIRoot();  // platform/ui/UIRoot.cpp
extern "C" void cadence_register_component_UICamera();  // platform/ui/UIRoot.cpp
extern "C" void cadence_register_component_UIScrollView();  // platform/ui/UIScrollView.cpp
extern "C" void cadence_register_component_TweenPosition();  // platform/ui/UITweener.cpp
extern "C" void cadence_register_component_TweenTransform();  // platform/ui/UITweener.cpp
extern "C" void cadence_register_component_TweenScale();  // platform/ui/UITweener.cpp
extern "C" void cadence_register_component_TweenRotation();  // platform/ui/UITweener.cpp
extern "C" void cadence_register_component_TweenAlpha();  // platform/ui/UITweener.cpp
extern "C" void cadence_register_component_UIWidget();  // platform/ui/UIWidget.cpp
extern "C" void cadence_register_component_UILabel();  // platform/ui/UIWidget.cpp
extern "C" void cadence_register_component_UISprite();  // platform/ui/UIWidget.cpp
extern "C" void cadence_register_component_UIPanel();  // platform/ui/UIWidget.cpp

namespace cadence {

void RegisterEngineComponents() {
    cadence_register_component_Animator();
    cadence_register_component_BoxCollider();
    cadence_register_component_SphereCollider();
    cadence_register_component_CapsuleCollider();
    cadence_register_component_Rigidbody();
    cadence_register_component_MeshShape();
    cadence_register_component_RunnerFigure();
    cadence_register_component_ParticleSystem();
    cadence_register_component_LineRenderer();
    cadence_register_component_Camera();
    cadence_register_component_Light();
    cadence_register_component_AudioSource();
    cadence_register_component_UIAnchor();
    cadence_register_component_UIBoxCollider();
    cadence_register_component_UIButton();
    cadence_register_component_UIEventListener();
    cadence_register_component_UIGrid();
    cadence_register_component_UIRoot();
    cadence_register_component_UICamera();
    cadence_register_component_UIScrollView();
    cadence_register_component_TweenPosition();
    cadence_register_component_TweenTransform();
    cadence_register_component_TweenScale();
    cadence_register_component_TweenRotation();
    cadence_register_component_TweenAlpha();
    cadence_register_component_UIWidget();
    cadence_register_component_UILabel();
    cadence_register_component_UISprite();
    cadence_register_component_UIPanel();
}

}  // namespace cadence
