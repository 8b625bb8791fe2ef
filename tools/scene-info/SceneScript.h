#pragma once
// scene-info's scene scripts: one command a line, the scene events printed as they happen.

#include "scene/graph/Scene.h"

#include <QObject>

#include <map>
#include <string>
#include <vector>

namespace SceneInfo {

// Runs a scene script: one command per line, printing the scene events as they happen.
class SceneScript : public QObject
{
    Q_OBJECT
public:
    // Throws UsageError "line N: ..." for a bad line; the lines before have run.
    void run(const std::string& path);

private:
    void execute(const std::vector<std::string>& words, const std::string& line);
    void makeScene(const std::string& name);
    void makeEntity(const std::vector<std::string>& words);
    void set(const std::vector<std::string>& words, const std::string& line);
    void print(const std::string& sceneName);
    void show(const std::string& entityName);
    Zelk::SceneGraph::Scene::SPtr scene(const std::string& name) const;
    Zelk::SceneGraph::Entity::SPtr entity(const std::string& name) const;
    void watch(const Zelk::SceneGraph::Entity::SPtr& entity);

    std::map<std::string, Zelk::SceneGraph::Scene::SPtr> m_scenes;
    std::map<std::string, Zelk::SceneGraph::Entity::SPtr> m_entities;
};

} // namespace SceneInfo
