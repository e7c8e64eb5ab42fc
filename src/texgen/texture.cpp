/*
 * Checks a whole texture section and then runs it program by program on one shared workspace and
 * scratch image, which are file-level state allocated once by prepareTextureWorkspace. Validation
 * walks a copy of the cursor, so a faulty section builds nothing and consumes nothing. Each
 * program sets the workspace size and resets the layers to opaque black. It then reads its
 * operators in stream order: an OP_TEXT's zero-terminated text follows its parameters, OP_FINISH
 * prepends a handle to the caller's list, and every other opcode goes to runTextureOperation.
 * Observers and the progress hook are called along the way.
 */
#include "texgen/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/texture_ops.h"
#include "format/variant.h"
#include "project/progress.h"
#include "texgen/workspace.h"

// This is a linear walk. Because finishTexture prepends, a repeated (id, sub-id) pair resolves to
// the most recently finished handle.
TextureHandle* findTexture(int32_t id, int32_t subId, TextureHandle* head) {
    for (TextureHandle* t = head; t; t = t->next)
        if (t->id == id && t->subId == subId) return t;
    return nullptr;
}

// Each node's GL name is deleted only when nonzero, so lists built without GL are freed without
// touching GL. The loop leaves head as nullptr.
void releaseTextures(TextureHandle*& head) {
    while (head) {
        TextureHandle* next = head->next;
        delete[] head->pixels;
        if (head->glName) {
            const GLuint name = head->glName;
            glDeleteTextures(1, &name);
        }
        delete head;
        head = next;
    }
}

namespace {

// Every build reuses this buffer; ready() keeps prepareTextureWorkspace from reallocating it.
TextureWorkspace workspace;          // empty until prepareTextureWorkspace
std::vector<uint32_t> scratchImage;  // one 512 x 512 RGBA8 image

// The size must be a power of two from 32 up to capacity. A size of 0 (no table entry) fails, and
// so does 96, because 96 & 95 = 64.
bool isTextureSize(int32_t size) { return size >= 32 && size <= kTextureCapacity && (size & (size - 1)) == 0; }

// The size of texture program `index`; 0 when the quality table has none.
int32_t programSize(int index, int exponent, const TextureBuildSettings& settings) {
    const int32_t quality = settings.quality;
    // Without a quality, the stream's exponent picks the size: exponent 4 gives 32 << 4 = 512.
    if (quality < 0) return 32 << exponent;
    const TextureSizeTable* table = settings.sizeTable;
    // An index past the table's count, or a quality above 2, yields 0, which isTextureSize then
    // rejects.
    if (!table || index >= table->count || quality > 2) return 0;
    return table->sizes[index][quality];
}

bool isLayer(uint8_t v) { return v < kTextureLayerCount; }

// Reads one operator's header and parameter bytes into `op`; an OP_TEXT's text stays in the
// stream for the caller.
void readOperation(StreamCursor& c, TextureOperation& op) {
    // The reset zeroes params and text, so opcodes returning early below carry no stale bytes.
    op = TextureOperation{};
    op.opcode = readU8(c);
    op.target = readU8(c);
    uint8_t flags = readU8(c);
    // The low four flag bits are the channel mask and the high four are the combine mode. For
    // example, flags 0x25 gives mask 1,0,1,0 and mode 2.
    for (int k = 0; k < 4; ++k) op.channelMask[k] = (flags >> k) & 1;
    op.combineMode = static_cast<uint8_t>(flags >> 4);
    if (op.opcode >= kTextureOpcodeCountKestrel) return;
    // OP_FINISH's keep flag follows its one listed byte.
    int n = kTextureParamCount[op.opcode] + (op.opcode == OP_FINISH ? 1 : 0);
    readBytes(c, op.params, static_cast<size_t>(n));
}

bool programFault(StreamCursor& c, int program, int op, const std::string& what) {
    std::string where = "texture program " + std::to_string(program);
    // An op of -1 marks a header fault, and the message then names only the program.
    if (op >= 0) where += ", operator " + std::to_string(op);
    return streamFail(c, where + ": " + what);
}

void resetLayers(TextureWorkspace& ws) {
    int count = ws.width * ws.height;
    uint32_t* first = ws.layers[0];
    // Only layer 0 is filled pixel by pixel; the other seven are copied from it.
    for (int i = 0; i < count; ++i) first[i] = 0xFF000000u;  // opaque black
    for (int l = 1; l < kTextureLayerCount; ++l) copyPixels(ws.layers[l], first, count);
}

void finishTexture(TextureWorkspace& ws, const TextureOperation& op, int32_t id, bool createGlTexture,
                   TextureHandle*& head, const TextureObserver& observer) {
    // The handle goes at the front of the list before any pixels or GL work, so the list always
    // holds it.
    auto* h = new TextureHandle;
    h->id = id;
    h->size = ws.width;
    h->subId = op.params[0];
    h->next = head;
    head = h;
    const uint32_t* layer = ws.layers[op.target];
    int count = ws.width * ws.height;
    // params[1] is the keep flag that readOperation reads after OP_FINISH's listed byte. Without
    // it, pixels stays nullptr.
    if (op.params[1] != 0) {
        h->pixels = new uint32_t[static_cast<size_t>(count)];
        copyPixels(h->pixels, layer, count);
    }
    if (createGlTexture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        h->glName = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The target layer is uploaded with its full mip chain, taking each pixel's bytes in RGBA
        // order.
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, ws.width, ws.height, GL_RGBA, GL_UNSIGNED_BYTE, layer);
    }
    if (observer.finished) observer.finished(observer.user, *h, layer);
}

}  // namespace

bool validateTextureSection(StreamCursor& c, const TextureBuildSettings& settings) {
    const int32_t quality = settings.quality;
    int opcodeCount = textureOpcodeCount(currentVariant());
    int programs = readU8(c);
    if (c.failed()) return false;
    // A quality of 0-2 takes sizes only from the table, so a non-empty section without one is
    // refused.
    if (programs > 0 && quality >= 0 && !settings.sizeTable)
        return streamFail(c, "texture sizes by quality need a per-texture size table, and none was given");
    if (quality > 2) return streamFail(c, "quality " + std::to_string(quality) + " is not 0, 1 or 2");
    for (int i = 0; i < programs; ++i) {
        if (c.remaining() < 3) return programFault(c, i, -1, "the stream ends inside the program header");
        uint8_t exponent = readU8(c);
        uint8_t operators = readU8(c);
        readU8(c);  // id
        // The exponent limit applies only when sizes come from the stream. With a quality, the
        // exponent is read and ignored.
        if (quality < 0 && exponent > kTextureMaxSizeExponent)
            return programFault(c, i, -1, "size exponent " + std::to_string(exponent) + " (0-4: sizes 32 to 512)");
        int32_t size = programSize(i, exponent, settings);
        if (!isTextureSize(size))
            return programFault(c, i, -1, "the size table has no size for this program at quality " +
                                              std::to_string(quality));
        for (int j = 0; j < operators; ++j) {
            if (c.remaining() < 3) return programFault(c, i, j, "the stream ends before the operator");
            // The opcode is peeked before readOperation so a truncated parameter block is caught
            // before anything is read past the end.
            uint8_t opcode = c.pos[0];
            if (opcode < kTextureOpcodeCountKestrel &&
                c.remaining() < 3u + kTextureParamCount[opcode] + (opcode == OP_FINISH ? 1 : 0))
                return programFault(c, i, j, "the stream ends inside the parameters of opcode " + std::to_string(opcode));
            const uint8_t* start = c.pos;
            TextureOperation op;
            readOperation(c, op);
            // Faults below are reported at the operator's first byte.
            c.pos = start;
            if (op.opcode >= opcodeCount)
                return programFault(c, i, j, "opcode " + std::to_string(op.opcode) + " does not exist in " +
                                                 variantName(currentVariant()) + " (0-" +
                                                 std::to_string(opcodeCount - 1) + ")");
            if (!isLayer(op.target))
                return programFault(c, i, j, "target layer " + std::to_string(op.target) + " (layers are 0-7)");
            if (op.opcode != OP_FINISH && op.combineMode >= kCombineModeCount)
                return programFault(c, i, j, "combine mode " + std::to_string(op.combineMode) + " (modes are 0-3)");
            const std::vector<std::string> faults = textureParamFaults(op.opcode, op.params, size);
            if (!faults.empty()) return programFault(c, i, j, faults.front());
            // The cursor moves past the header, the parameters and OP_FINISH's extra keep byte. An
            // OP_TEXT then also skips its text through the zero terminator.
            c.pos = start + 3 + kTextureParamCount[op.opcode] + (op.opcode == OP_FINISH ? 1 : 0);
            if (op.opcode == OP_TEXT) {
                const void* zero = std::memchr(c.pos, 0, c.remaining());
                if (!zero) return programFault(c, i, j, "the text is not terminated by a zero byte before the stream ends");
                c.pos = static_cast<const uint8_t*>(zero) + 1;
            }
        }
    }
    return !c.failed();
}

void prepareTextureWorkspace() {
    // Calling this again after the first allocation does nothing.
    if (workspace.ready()) return;
    workspace = TextureWorkspace(kTextureCapacity);
    scratchImage.assign(kTextureCapacityPixels, 0);
}

const TextureWorkspace& textureWorkspace() { return workspace; }

void releaseTextureWorkspace() {
    // Assigning fresh empty objects releases the memory; the next build reallocates it.
    workspace = TextureWorkspace{};
    scratchImage = std::vector<uint32_t>{};
}

bool buildTexturesObserved(StreamCursor& c, const TextureBuildSettings& settings, TextureHandle*& head,
                           const TextureObserver& observer) {
    head = nullptr;
    // Validation runs on a copy, so on failure c keeps only the error state and position copied
    // back from it.
    StreamCursor check = c;
    if (!validateTextureSection(check, settings)) {
        c.error = check.error;
        c.errorOffset = check.errorOffset;
        c.pos = check.pos;
        return false;
    }

    prepareTextureWorkspace();
    TextureWorkspace& ws = workspace;
    uint32_t* scratch = scratchImage.data();

    // The section was fully checked above, so these reads follow the same layout without checks.
    int programs = readU8(c);
    for (int i = 0; i < programs; ++i) {
        uint8_t exponent = readU8(c);
        int operators = readU8(c);
        int32_t id = readU8(c);
        ws.width = ws.height = programSize(i, exponent, settings);
        resetLayers(ws);
        for (int j = 0; j < operators; ++j) {
            TextureOperation op;
            readOperation(c, op);
            if (op.opcode == OP_TEXT) {
                op.text = reinterpret_cast<const char*>(c.pos);
                // op.text points straight into the stream; the cursor then skips the text and its
                // zero byte.
                c.pos += std::strlen(op.text) + 1;
            }
            if (op.opcode == OP_FINISH)
                finishTexture(ws, op, id, settings.createGlTextures, head, observer);
            else
                runTextureOperation(ws, scratch, op);
            if (observer.stepDone) observer.stepDone(observer.user, i, j, op.opcode, op.target, ws.width, ws.layers);
            // The loading screen's clock is derived from this value, so it is computed in single
            // precision in exactly this order.
            float perProgram = 1.0f / static_cast<float>(programs);
            // Progress uses j before operator j counts as done. With T = 2, i = 1, j = 3 and 4
            // operators, the value is (3 · 0.5 / 4 + 1/2) · 0.8 = 0.7.
            float progress = ((static_cast<float>(j) * perProgram) / static_cast<float>(operators) +
                              static_cast<float>(i) / static_cast<float>(programs)) *
                             0.8f;
            reportLoadProgress(settings.progress, progress);
        }
        if (observer.programDone) observer.programDone(observer.user, i, id, ws.width, ws.layers);
    }
    return !c.failed();
}

bool buildTextures(StreamCursor& c, const TextureBuildSettings& settings, TextureHandle*& head) {
    // A default observer has all three callbacks null, so none are called.
    return buildTexturesObserved(c, settings, head, TextureObserver{});
}
