#pragma once
// A linked GLSL program. OpenGL is reached through libepoxy, which resolves the entry points of the
// context that is current when they are first called, so a headless run never loads a GL library.
#include <epoxy/gl.h>

#include <string>

namespace engine::gfx {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // False with the compiler's or linker's message in `error`.
    bool Build(const char* vertexSource, const char* fragmentSource, std::string& error);
    void Use() const { glUseProgram(id_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

}  // namespace engine::gfx
