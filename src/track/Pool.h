#pragma once
// The templates the spawner instantiates: one obstacle template per obstacle name, loaded by resource
// path, plus the floor, connector, end, end-visual, miss-trigger and hand-target pieces.
#include "platform/GameObject.h"
#include "track/NewConnect.h"

#include <string>
#include <unordered_map>
#include <vector>

class Obstacle;

class Pool : public engine::Component {
public:
    static inline engine::Ref<Pool> instance;

    engine::Ref<engine::GameObject> connectPrefab;
    engine::Ref<engine::GameObject> newConnectPrefab;
    engine::Ref<engine::GameObject> endPrefab;
    engine::Ref<engine::GameObject> missTriggerPrefab;
    engine::Ref<engine::GameObject> endVisualPrefab;
    engine::Ref<engine::GameObject> handObjPrefab;
    std::unordered_map<std::string, engine::Ref<Obstacle>> dicObstacle;
    // Names that had no loadable template; the spawner treats them as rests.
    std::vector<std::string> lstMissingObstacle;
    // The connector piece of this level, measured from newConnectPrefab when the templates are loaded.
    ConnectorPiece connectorPiece;

    void Awake() override;

    void OnPrepare(const std::vector<std::string>& lstObstacleStr);
    // The loaded template of a name, or null when it has none.
    Obstacle* GetObstacle(const std::string& name) const;

    static void DeclareFields(engine::FieldList<Pool>& f);
};
