// The project's sections as the authoring library handles them. Each section has one file
// (texture_section.cpp, selection_section.cpp, model_section.cpp, world_section.cpp,
// event_section.cpp) holding its text reading and writing, its binary reading and writing, and its
// checks; project.cpp runs the sections in stream order. The three walkers below carry what one
// pass over a project shares between sections.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring.h"
#include "byte_io.h"
#include "song_clock.h"
#include "text_common.h"

namespace authoring {

// ---- text reading ----

struct TextureName {
    uint8_t id, sub;
    Where where;
};

struct ProjectReader {
    TextContext& ctx;
    Project& p;
    Variant v;
    std::map<std::string, TextureName> textures;
    std::map<std::string, int> selections;
    std::map<std::string, std::pair<uint8_t, Where>> models;
    std::map<std::string, std::pair<size_t, Where>> worlds;  // index into p.worlds
    std::optional<SongClock> clock;  // from `music`: event times may be written in its bars

    bool ok = true;
    void error(const Item& it, const std::string& m) {
        ctx.error(it, m);
        ok = false;
    }
    void errorAt(int file, int line, const std::string& m) {
        ctx.d.error(ctx.atLine(file, line), m);
        ok = false;
    }

    // A raw reference "#N" (or "#N.S" for textures); false if the text is not one.
    static bool rawRef(const std::string& text, int64_t& id, int64_t& sub) {
        if (text.size() < 2 || text[0] != '#') return false;
        std::string body = text.substr(1);
        size_t dot = body.find('.');
        sub = 0;
        if (dot != std::string::npos) {
            if (!parseIntText(body.substr(dot + 1), sub)) return false;
            body.resize(dot);
        }
        return parseIntText(body, id);
    }

    bool textureRef(const Item& it, uint8_t& id, uint8_t& sub, const char* what) {
        std::string text;
        if (!scalarText(ctx, it, text, what)) return ok = false;
        return textureRefText(text, id, sub, [&](const std::string& m) { error(it, m); });
    }

    template <typename Report>
    bool textureRefText(const std::string& text, uint8_t& id, uint8_t& sub, Report report) {
        int64_t rid, rsub;
        if (rawRef(text, rid, rsub)) {
            if (rid < 0 || rid > 255 || rsub < 0 || rsub > 255) {
                report("texture reference '" + text + "' is out of range (#0.0 to #255.255)");
                return false;
            }
            id = static_cast<uint8_t>(rid);
            sub = static_cast<uint8_t>(rsub);
            return true;
        }
        auto f = textures.find(text);
        if (f == textures.end()) {
            report("unknown texture '" + text + "'");
            return false;
        }
        id = f->second.id;
        sub = f->second.sub;
        return true;
    }

    template <typename Map>
    bool define(Map& map, const std::string& name, const Item& it, const char* what) {
        if (map.count(name)) {
            error(it, std::string("duplicate ") + what + " name '" + name + "'");
            return false;
        }
        return true;
    }

    bool nameOf(const Item& record, std::string& out, const std::string& fallback, const char* what) {
        Item n = ctx.child(record, "name");
        if (!n.node) {
            out = fallback;
            return true;
        }
        if (!scalarText(ctx, n, out, what)) return ok = false;
        if (out.empty() || out[0] == '#') {
            error(n, std::string(what) + " '" + out + "' may not be empty or start with #");
            return false;
        }
        return true;
    }

    // textures (texture_section.cpp)
    void readTextures();
    void readProgram(const Item& it, TextureProgram& t);
    bool readOperator(const std::vector<LineWord>& words, TextureOp& op, int finishes, int file, int line);

    // selections (selection_section.cpp)
    void readSelections();
    void readRule(int file, const SourceLine& line, Selection& s);

    // models (model_section.cpp)
    std::map<std::string, uint16_t> meshIds{};  // the model being read: shape and group ids by name
    bool readMatrix(const Item& it, std::array<float, 12>& m);
    bool meshRef(const Item& it, const std::map<std::string, uint16_t>& earlier, uint16_t& id, const char* what);
    void readModels();
    bool readMesh(const Item& rec, MeshRecord& m, size_t index);
    void checkKeyList(const Item& rec, const std::vector<const char*>& keys, const char* what);

    // worlds (world_section.cpp)
    std::map<std::string, std::pair<int, int>> objectNames{};  // the world being read: (id, index) by name
    bool readCurve(const Item& it, CurveRecord& c, bool step, bool angle = false);
    void readWorlds();
    void readWorld(const Item& it, WorldRecord& w);
    void readLight(const Item& it, WorldRecord& w);
    void readCamera(const Item& it, size_t index, WorldRecord& w, std::map<std::string, int>& names);
    void readObject(const Item& it, WorldRecord& w, ObjectRecord& o);
    void readClip(const Item& it, const ObjectRecord& o, ClipRecord& clip);

    // events (event_section.cpp)
    const WorldRecord* eventWorld = nullptr;  // the world the event being read names
    void readEvents();
    bool worldRef(const Item& it, uint8_t& id, const WorldRecord** world);
    void rect(const Item& it, const char* key, std::array<int16_t, 4>& out);
    void blendPair(const Item& it, std::vector<uint8_t>& params, int at);
    // Centiseconds, or a time in the song's units when the project names its music.
    bool readTime(const Item& it, uint16_t& out, const char* what);
    // `music: FILE` names the song source (or module) whose bars the event times may use.
    void readMusic();
    void readEvent(const Item& it);
};

// ---- text writing ----

struct ProjectWriter {
    const Project& p;
    Variant v;
    std::string out;
    std::map<std::pair<int, int>, std::string> textureNames;  // (id, sub) -> name
    std::vector<std::vector<std::string>> finishNames;         // per program, per op: name= to write

    void line(const std::string& indent, const std::string& text) { out += indent + text + "\n"; }
    static std::string q(const std::string& s) { return yamlString(s); }
    static std::string real(float f, int bytes) { return formatReal(f, bytes); }

    std::string textureRef(int id, int sub) const {
        auto f = textureNames.find({id, sub});
        if (f != textureNames.end()) return q(f->second);
        return q("#" + std::to_string(id) + (sub ? "." + std::to_string(sub) : ""));
    }

    std::string worldRef(int id) const {
        for (const WorldRecord& w : p.worlds)
            if (w.id == id) return q(w.name);
        return q("#" + std::to_string(id));
    }

    static bool emptyCurve(const CurveRecord& c) { return c.times.empty() && c.mode == 0; }

    // textures (texture_section.cpp): a name for every finish, before any section refers to one
    void nameTextures();

    // textures (texture_section.cpp)
    void textures();
    std::string operatorLine(const TextureOp& op, const std::string& finishName, int& finishes);

    // selections (selection_section.cpp)
    void selections();

    // models (model_section.cpp)
    std::map<int, std::string> meshNames{};  // the model being written: the first name of each id
    std::string matrix(const std::array<float, 12>& m);
    void models();
    std::string meshRef(const std::map<int, std::string>& earlier, int id);
    void mesh(const MeshRecord& m, size_t index);

    // worlds (world_section.cpp)
    const WorldRecord* currentWorld = nullptr;  // the world being written
    std::string curve(const CurveRecord& c, bool step);
    void worlds();
    void world(const WorldRecord& w, size_t index);
    void object(const ObjectRecord& o, size_t index);

    // events (event_section.cpp)
    void events();
    static int32_t i32(const std::vector<uint8_t>& b, int at);
    std::string blend(const std::vector<uint8_t>& b, int at);
    void event(const EventRecord& e);
};

// ---- checks ----

inline std::string num(int64_t v) { return std::to_string(v); }


struct TextureInfo {
    bool kept = false;
};

struct ProjectChecker {
    const Project& p;
    Diagnostics& d;
    Variant v;
    std::map<std::pair<int, int>, TextureInfo> textures;  // (id, sub) -> last finish

    void textureRef(const Where& at, int id, int sub, const char* what, bool needKept) {
        auto f = textures.find({id, sub});
        if (f == textures.end()) {
            if (needKept) d.error(at, std::string(what) + " #" + num(id) + "." + num(sub) + " matches no texture");
            else d.warning(at, std::string(what) + " #" + num(id) + "." + num(sub) + " matches no texture (nothing is bound)");
        } else if (needKept && !f->second.kept) {
            d.error(at, std::string(what) + " must keep its pixels (finish ... keep) for a texture deform to read it");
        }
    }

    // textures (texture_section.cpp)
    void checkTextures();
    void checkOperator(const TextureOp& op, int size, const TextureProgram& t);

    // selections (selection_section.cpp)
    void checkSelections();

    // models (model_section.cpp)
    void checkModels();
    static bool found(const std::vector<std::pair<int, bool>>& earlier, int id);
    void checkRecord(const MeshRecord& r, const std::vector<std::pair<int, bool>>& earlier);

    // worlds (world_section.cpp)
    void checkCurve(const CurveRecord& c, const char* what);
    void checkWorlds();
    // A world drawn inside itself, directly or through other worlds, would be drawn forever. An
    // object instances the first world with its target id, as the player resolves it.
    void checkInstanceCycles();
    void checkObject(const WorldRecord& w, const ObjectRecord& o, size_t);
    void checkHierarchy(const WorldRecord& w);
    const WorldRecord* findWorld(int id) const;

    // events (event_section.cpp)
    void checkEvents();
    void checkWorldEvent(const EventRecord& e);
};

// The author-facing name of a mesh record kind (model_section.cpp), or nullptr.
const char* meshKindName(int kind);

// ---- binary ----

void readTextureSection(ByteReader& r, Project& p);
void readSelectionSection(ByteReader& r, Project& p);
void readModelSection(ByteReader& r, Project& p);
void readWorldSection(ByteReader& r, Project& p);
// A curve: u8 key count, u8 mode, then per key its time (2-byte real) and value (2-byte real, a
// byte for step curves).
void readCurveBytes(ByteReader& r, CurveRecord& c, bool step);
void writeCurveBytes(ByteWriter& w, const CurveRecord& c, bool step);
void readEventSection(ByteReader& r, Project& p);

void writeTextureSection(ByteWriter& w, const Project& p);
void writeSelectionSection(ByteWriter& w, const Project& p);
void writeModelSection(ByteWriter& w, const Project& p);
void writeWorldSection(ByteWriter& w, const Project& p);
void writeEventSection(ByteWriter& w, const Project& p);

}  // namespace authoring
