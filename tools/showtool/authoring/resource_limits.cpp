// The gate's resource limits: a file may not ask for more texture work, mesh faces, subdivisions,
// particles, events or song than format/limits.h allows, so that whatever passes loads in bounded
// time and memory.
#include "resource_limits.h"

#include <algorithm>
#include <cstdio>

#include "format/effect_params.h"
#include "format/events.h"
#include "format/limits.h"
#include "format/model_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"
#include "names.h"
#include "project_sections.h"

namespace authoring {

namespace {

// Counts here only grow (faces multiply by four per subdivision); past this they are simply "far
// too many", which keeps the arithmetic from overflowing.
constexpr int64_t kSaturated = int64_t(1) << 40;
// Clamps at kSaturated (2^40). Every count passed through here only grows, so a clamped value
// still reads as far too many, and products such as 4 x faces or path x section vertices stay well
// inside int64.
int64_t saturate(int64_t v) { return std::min(v, kSaturated); }

// Runs two checks. Each operator with an out-of-range count parameter gets its own error. The
// summed work of all texture programs is compared once against kLimitTextureWork full-size
// operators and reported at the section's place.
void checkTextureLimits(const Project& p, Diagnostics& d) {
    // Work in 1/(512 x 512) of an operator at full size: an operator on a texture of side s adds s^2.
    const int64_t full = int64_t(kLimitTextureSize) * kLimitTextureSize;
    int64_t work = 0;
    for (const TextureProgram& t : p.textures) {
        // The exponent is clamped before shifting, so a bad byte cannot overflow the side. For
        // example, exponent 3 gives a side of 32 << 3 = 256, so a program of 10 operators adds 10
        // x 65536 = 655360 units of work.
        const int64_t size = int64_t(32) << std::min<int>(t.sizeExponent, kTextureMaxSizeExponent);
        work += size * size * static_cast<int64_t>(t.ops.size());
        for (const TextureOp& op : t.ops) {
            // An operator with no parameter bytes gets no per-operator check.
            if (op.params.empty()) continue;
            // Reports one error for this operator, naming the texture, the operator, the count
            // asked for and the most allowed.
            auto atMost = [&](int value, int most, const char* what) {
                if (value > most)
                    d.error(op.where, "texture '" + t.name + "': " + textureOpSpec(op.opcode).name + " asks for " + num(value) + " " + what +
                                          "; the most is " + num(most));
            };
            // Only these four operators have a per-operator bound. The byte checked is the one
            // holding that operator's count.
            switch (op.opcode) {
            case OP_DIRECTIONAL_BLUR: atMost(op.params[2], kLimitDirectionalBlurSamples, "samples"); break;
            case OP_CRYSTALLIZE: atMost(op.params[0], kLimitCrystallizePoints, "point pairs"); break;
            case OP_CELLS: atMost(op.params[0], kLimitCellsPoints, "points"); break;
            case OP_CROSS_BLUR: atMost(op.params[0], kLimitCrossBlurPasses, "passes"); break;
            default: break;
            }
        }
    }
    // The amount in the message is the work divided by one full-size operator, with one decimal.
    // For example, 655360 over 512 x 512 prints 2.5.
    if (work > full * kLimitTextureWork) {
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.1f", static_cast<double>(work) / static_cast<double>(full));
        d.error(p.texturesWhere, std::string("the textures ask for ") + amount + " operators at 512x512 (an operator on a smaller texture counts by its area); the most is " +
                                     num(kLimitTextureWork));
    }
}

// What the checker knows of one mesh slot of a model: an upper bound of its vertices and faces
// and the subdivisions applied to it so far.
struct MeshEstimate {
    // An id a later loft or subdivision could look up. Shape, explicit-shape and group records set
    // it.
    int id = -1;  // -1: not a mesh a later record can name
    int64_t vertices = 0, faces = 0;
    // The subdivisions applied so far, capped at 255, compared against kLimitSubdivisionLevels.
    int levels = 0;
};

// A linear search that returns the first slot with the id, so with duplicate ids the earliest
// record wins. It returns nullptr when no slot matches, and callers then leave their estimate
// unchanged.
MeshEstimate* findEstimate(std::vector<MeshEstimate>& slots, int id) {
    for (MeshEstimate& m : slots)
        if (m.id == id) return &m;
    return nullptr;
}

// Upper bounds of a shape's vertices and faces from its numbers, as the primitives build them.
void estimateShape(const MeshRecord& r, std::vector<MeshEstimate>& slots, MeshEstimate& m) {
    // a and b are the first two shape bytes, 0 when absent, widened so products like 2 * a * b
    // cannot overflow. For example, a sphere with a=16 and b=8 gives 2 + 128 = 130 vertices and
    // 256 faces.
    const std::vector<uint8_t>& q = r.shapeParams;
    const int64_t a = q.size() > 0 ? q[0] : 0, b = q.size() > 1 ? q[1] : 0;
    switch (r.kind) {
    case MESH_CUBE: m.vertices = 32, m.faces = 24; break;
    case MESH_SPHERE: m.vertices = 2 + a * b, m.faces = 2 * a * b; break;
    case MESH_CYLINDER: m.vertices = 2 + (b + 1) * a, m.faces = 2 * a * b + 2 * a; break;
    case MESH_CONE: m.vertices = 2 + a, m.faces = 2 * a; break;
    case MESH_GRID: m.vertices = (a + 1) * (b + 1), m.faces = 2 * a * b; break;
    case MESH_RING: m.vertices = 2 + 2 * a, m.faces = 2 * a; break;
    // Arcs and lines get vertices only; their faces stay 0.
    case MESH_ARC:
    case MESH_LINE: m.vertices = 2 + a; break;
    // A loft needs exactly four bytes: the little-endian 16-bit ids of a path and a section
    // recorded earlier in this model. Unless both are found, the estimate stays 0. For example, a
    // path of 10 vertices and a section of 8 give 80 vertices and 160 faces.
    case MESH_LOFT:
        if (q.size() == 4) {
            const MeshEstimate* path = findEstimate(slots, q[0] | (q[1] << 8));
            const MeshEstimate* section = findEstimate(slots, q[2] | (q[3] << 8));
            if (path && section) {
                m.vertices = saturate(path->vertices * section->vertices);
                m.faces = saturate(2 * path->vertices * section->vertices);
            }
        }
        break;
    case MESH_EXPLICIT:
        m.vertices = static_cast<int64_t>(r.vertices.size());
        m.faces = static_cast<int64_t>(r.faces.size());
        break;
    default: break;
    }
}

// Walks each model's records in order, pushing one estimate per record into slots, so later lofts
// and subdivisions find earlier meshes by id. slots starts empty for each model, but projectFaces
// runs across all models and is reported once.
void checkMeshLimits(const Project& p, Diagnostics& d) {
    int64_t projectFaces = 0;
    bool projectReported = false;
    for (const ModelProgram& model : p.models) {
        std::vector<MeshEstimate> slots;
        for (const MeshRecord& r : model.records) {
            const char* kindName = meshKindName(r.kind);
            const std::string what = "model '" + model.name + "': " + (kindName ? kindName : "kind " + num(r.kind));
            MeshEstimate m;
            // Points to the estimate whose faces grew on this record: m for a new shape, the
            // target for a subdivision, null otherwise.
            MeshEstimate* changed = nullptr;
            switch (recordLayout(r.kind, p.variant)) {
            case RecordLayout::Shape:
            case RecordLayout::ExplicitShape:
                m.id = r.id;
                estimateShape(r, slots, m);
                changed = &m;
                break;
            // A group can be named by later records but counts no vertices or faces, so
            // subdividing it adds nothing.
            case RecordLayout::Group: m.id = r.id; break;
            case RecordLayout::TextureDeform: break;
            case RecordLayout::Repeat: {
                // A subdivide or relax whose target id matches no earlier record is ignored.
                MeshEstimate* target = findEstimate(slots, r.targetId);
                if (!target) break;
                // Relax passes are only bounded; they change no counts.
                if (r.kind == MOD_RELAX) {
                    if (r.repeat > kLimitRelaxPasses)
                        d.error(r.where, what + " asks for " + num(r.repeat) + " passes; the most is " + num(kLimitRelaxPasses));
                    break;
                }
                const int before = target->levels;
                // The loop stops early once the faces saturate. For example, 50 vertices and 100
                // faces with repeat 2 give 350 and 400 after the first pass, then 1550 and 1600,
                // and add 300 + 1200 to projectFaces.
                for (int k = 0; k < r.repeat && target->faces < kSaturated; ++k) {
                    // A subdivision adds a vertex on every edge (at most three per face) and
                    // splits every face in four.
                    target->vertices = saturate(target->vertices + 3 * target->faces);
                    projectFaces = saturate(projectFaces + 3 * target->faces);
                    target->faces = saturate(4 * target->faces);
                }
                // before + repeat can pass 255 because repeat is a byte; the cap keeps it in
                // range.
                target->levels = std::min(before + r.repeat, 255);
                // Past the level limit, changed stays null, so this record gets no second error
                // for its faces.
                if (target->levels > kLimitSubdivisionLevels)
                    d.error(r.where, what + " subdivides its target " + num(target->levels) + " times in all; the most is " + num(kLimitSubdivisionLevels));
                else changed = target;
                break;
            }
            }
            if (changed && changed->faces > kLimitMeshFaces)
                d.error(r.where, what + " makes up to " + num(changed->faces) + " faces; the most for one mesh is " + num(kLimitMeshFaces));
            // Only a new shape adds its own faces here. A subdivision already added its growth, 4f
            // - f = 3f per pass, inside the loop.
            if (changed == &m) projectFaces = saturate(projectFaces + m.faces);
            // Only the record that first crosses the project limit is reported.
            if (!projectReported && projectFaces > kLimitProjectFaces) {
                d.error(r.where, what + " brings the project's meshes to " + num(projectFaces) + " faces; the most is " + num(kLimitProjectFaces));
                projectReported = true;
            }
            // The estimate is pushed for every record, even deforms, whose id stays -1 and so is
            // never found.
            slots.push_back(m);
        }
    }
}

void checkWorldAndEventLimits(const Project& p, Diagnostics& d) {
    int64_t particles = 0;
    bool reported = false;
    for (const WorldRecord& w : p.worlds)
        for (const ObjectRecord& o : w.objects) {
            // Only emitters count. Effectors and other kinds hold no particles here.
            if (!objectIsEmitter(o.kind)) continue;
            if (o.particleCount > kLimitEmitterParticles)
                d.error(o.where, "emitter '" + o.name + "' asks for " + num(o.particleCount) + " particles; the most for one emitter is " +
                                     num(kLimitEmitterParticles));
            // The total runs over all worlds and is reported once, at the emitter that crosses it.
            particles += o.particleCount;
            if (!reported && particles > kLimitProjectParticles) {
                d.error(o.where, "emitter '" + o.name + "' brings the project's particles to " + num(particles) + "; the most is " +
                                     num(kLimitProjectParticles));
                reported = true;
            }
        }
    // Each WorldUpdate and RenderWorld event visits every particle of its world (the first with its
    // id) on every frame it is active.
    int64_t visits = 0;
    for (const EventRecord& e : p.events) {
        if (e.type != static_cast<uint8_t>(EventType::WorldUpdate) && e.type != static_cast<uint8_t>(EventType::RenderWorld)) continue;
        // An event whose parameters are too short to hold a world id adds nothing.
        if (e.params.size() <= static_cast<size_t>(WORLD_EVENT_WORLD)) continue;
        // Only the first world with the id counts. Each event adds that world's emitter particles
        // again, so a world of 1000 + 500 particles with one WorldUpdate and one RenderWorld gives
        // 3000 visits.
        for (const WorldRecord& w : p.worlds) {
            if (w.id != e.params[WORLD_EVENT_WORLD]) continue;
            for (const ObjectRecord& o : w.objects)
                if (objectIsEmitter(o.kind)) visits += o.particleCount;
            break;
        }
    }
    if (visits > kLimitEventParticles)
        d.error(p.eventsWhere, "the events that update or render worlds visit " + num(visits) +
                                   " particles a frame (each event every particle of its world); the most is " + num(kLimitEventParticles));
    if (p.events.size() > static_cast<size_t>(kLimitEvents))
        d.error(p.eventsWhere, "the project has " + num(static_cast<int64_t>(p.events.size())) + " events; the most is " + num(kLimitEvents));
}

}  // namespace

// The three checks run in this order and each reports on its own; an error in one does not stop
// the others.
void checkResourceLimits(const Project& p, Diagnostics& d) {
    checkTextureLimits(p, d);
    checkMeshLimits(p, d);
    checkWorldAndEventLimits(p, d);
}

// The song's length and each unit's rows share one bound, kLimitSongRows.
void checkResourceLimits(const Song& s, Diagnostics& d) {
    if (s.units.size() > static_cast<size_t>(kLimitSongUnits))
        d.error(s.where, "the song has " + num(static_cast<int64_t>(s.units.size())) + " units; the most is " + num(kLimitSongUnits));
    if (s.length > kLimitSongRows)
        d.error(s.where, "the song's length is " + num(s.length) + " rows; the most is " + num(kLimitSongRows));
    for (const SongUnit& u : s.units)
        if (u.rows > kLimitSongRows)
            d.error(u.where, "unit '" + u.name + "' has " + num(u.rows) + " rows; the most is " + num(kLimitSongRows));
}

}  // namespace authoring
