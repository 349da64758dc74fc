/*
 * Loads one template for each distinct obstacle name of a level and hands them out by name.
 * OnPrepare must run before the spawner picks beats, because a name not found here counts as a
 * rest. It also measures the connector piece and keeps a copy for the level.
 */
#include "track/Pool.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "track/NewConnect.h"
#include "track/Obstacle.h"
#include "track/Spawner.h"

#include <algorithm>

void Pool::Awake() { instance = this; }

void Pool::OnPrepare(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // A course repeats its names, so "A", "B", "A" loads two templates.
        if (Spawner::IsEmptySpace(name) || dicObstacle.count(name)) continue;
        if (std::find(lstMissingObstacle.begin(), lstMissingObstacle.end(), name) != lstMissingObstacle.end()) continue;
        engine::GameObject* tpl = engine::Resources::Load("Prefabs/Obstacle/" + name);
        engine::Debug::Log(name);
        Obstacle* obstacle = tpl ? tpl->GetComponent<Obstacle>() : nullptr;
        if (!obstacle) {
            // A name without a usable template would otherwise stop the whole course; it becomes a rest.
            engine::Debug::LogError("obstacle \"" + name + "\" has no loadable template at Prefabs/Obstacle/" + name +
                                    (tpl ? " (no Obstacle component)" : "") + "; it is laid as a rest");
            // Remembering the name keeps a repeated one from being loaded and reported again.
            lstMissingObstacle.push_back(name);
            continue;
        }
        obstacle->OnPrepare();
        dicObstacle[name] = obstacle;
    }
    if (newConnectPrefab) {
        if (auto* nc = newConnectPrefab->GetComponent<NewConnect>()) {
            nc->Calculate();
            // Copied at once, as the class-wide value changes with the next Calculate. Without a
            // usable prefab the default piece stays: speed 3, length 1, duration 0.
            connectorPiece = NewConnect::Measured();
        }
    }
}

Obstacle* Pool::GetObstacle(const std::string& name) const {
    auto it = dicObstacle.find(name);
    // Null also covers a template that was loaded but has since gone.
    return it == dicObstacle.end() ? nullptr : it->second.get();
}

void Pool::DeclareFields(engine::FieldList<Pool>& f) {
    f("connectPrefab", &Pool::connectPrefab)("newConnectPrefab", &Pool::newConnectPrefab)("endPrefab", &Pool::endPrefab)(
        "missTriggerPrefab", &Pool::missTriggerPrefab)("endVisualPrefab", &Pool::endVisualPrefab)(
        "handObjPrefab", &Pool::handObjPrefab);
}

CADENCE_COMPONENT(Pool);
