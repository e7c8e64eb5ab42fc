#include "names.h"

#include "format/model_format.h"
#include "format/song_format.h"
#include "format/texture_ops.h"

namespace authoring {

const char* NameTable::nameOf(int value) const {
    for (int i = 0; i < count; ++i)
        if (entries[i].value == value) return entries[i].name;
    return nullptr;
}

bool NameTable::valueOf(const std::string& name, int& value) const {
    for (int i = 0; i < count; ++i)
        if (name == entries[i].name) {
            value = entries[i].value;
            return true;
        }
    return false;
}

std::string NameTable::list() const {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Aliases (a later name for a value already listed) are accepted but not advertised.
        bool alias = false;
        for (int k = 0; k < i; ++k) alias = alias || entries[k].value == entries[i].value;
        if (alias) continue;
        if (!out.empty()) out += ", ";
        out += entries[i].name;
    }
    return out;
}

#define TABLE(name, ...)                                  \
    static const NamedValue name##Entries[] = {__VA_ARGS__}; \
    const NameTable name = {name##Entries, static_cast<int>(sizeof name##Entries / sizeof name##Entries[0])}

TABLE(kCombineModeNames, {"copy", COMBINE_COPY}, {"add", COMBINE_ADD}, {"subtract", COMBINE_SUBTRACT},
      {"multiply", COMBINE_MULTIPLY});
TABLE(kChannelNames, {"r", 0}, {"g", 1}, {"b", 2}, {"a", 3});
TABLE(kFontNames, {"arial", 0}, {"verdana", 1}, {"courier_new", 2}, {"webdings", 3}, {"fixedsys", 3},
      {"lucida_console", 4}, {"tahoma", 5}, {"impact", 6}, {"wingdings", 7}, {"times_new_roman", 8},
      {"ms_sans_serif", 9}, {"trebuchet", 10}, {"symbol", 11});
TABLE(kMeshKindNames, {"cube", MESH_CUBE}, {"sphere", MESH_SPHERE}, {"cylinder", MESH_CYLINDER},
      {"cone", MESH_CONE}, {"grid", MESH_GRID}, {"arc", MESH_ARC}, {"line", MESH_LINE}, {"loft", MESH_LOFT},
      {"ring", MESH_RING}, {"group", MESH_GROUP}, {"explicit", MESH_EXPLICIT},
      {"texture_deform", MOD_TEXTURE_DEFORM}, {"subdivide_linear", MOD_SUBDIVIDE_LINEAR},
      {"subdivide_smooth", MOD_SUBDIVIDE_SMOOTH}, {"relax", MOD_RELAX});
TABLE(kUnitTypeNames, {"SongTrack", UNIT_SONG_TRACK}, {"DrumSynth", UNIT_DRUM_SYNTH},
      {"Distortion", UNIT_DISTORTION}, {"ToneSynth", UNIT_TONE_SYNTH}, {"Filter", UNIT_FILTER},
      {"Echo", UNIT_ECHO}, {"ModDelay", UNIT_MOD_DELAY}, {"Equalizer", UNIT_EQUALIZER});
TABLE(kBlendSourceNames, {"zero", 0}, {"one", 1}, {"dst_colour", 2}, {"one_minus_dst_colour", 3},
      {"dst_alpha", 4}, {"one_minus_dst_alpha", 5}, {"src_alpha", 6}, {"one_minus_src_alpha", 7},
      {"src_alpha_saturate", 8});
TABLE(kBlendDestNames, {"zero", 0}, {"one", 1}, {"src_colour", 2}, {"one_minus_src_colour", 3},
      {"dst_alpha", 4}, {"one_minus_dst_alpha", 5}, {"src_alpha", 6}, {"one_minus_src_alpha", 7});
TABLE(kDeformTypeNames, {"scale", DEFORM_SCALE}, {"rotate", DEFORM_ROTATE}, {"translate", DEFORM_TRANSLATE});
TABLE(kDeformChannelNames, {"r", DEFORM_CHANNEL_R}, {"g", DEFORM_CHANNEL_G}, {"b", DEFORM_CHANNEL_B},
      {"a", DEFORM_CHANNEL_A}, {"mean", DEFORM_CHANNEL_MEAN});
TABLE(kDeformSelectNames, {"all", DEFORM_SELECT_ALL}, {"touching", DEFORM_SELECT_TOUCHING},
      {"interior", DEFORM_SELECT_INTERIOR});
TABLE(kRuleKindNames, {"grow", RULE_GROW}, {"random", RULE_RANDOM});
TABLE(kRuleCombineNames, {"add", SEL_ADD}, {"remove", SEL_REMOVE}, {"toggle", SEL_TOGGLE});
TABLE(kCullNames, {"none", 0}, {"back", RENDER_CULL}, {"front", RENDER_CULL | RENDER_CULL_FRONT});
TABLE(kWaveformNames, {"sine", 0}, {"square", 1}, {"saw", 2}, {"noise", 3}, {"triangle", 4}, {"constant", 5});
TABLE(kFilterModeNames, {"none", 0}, {"lowpass", 1}, {"highpass", 2}, {"bandpass", 3}, {"notch", 4});
TABLE(kModDelayModeNames, {"delayed", 0}, {"add", 1}, {"subtract", 2}, {"invert", 3}, {"ring", 4});

#undef TABLE

namespace {

constexpr ParamKind B = ParamKind::Byte;
constexpr ParamKind L = ParamKind::Layer;
constexpr ParamKind C = ParamKind::Channel;
constexpr ParamKind K = ParamKind::Colour;

const OpSpec kOps[kTextureOpcodeCountKestrel] = {
    {OP_GLOW, "glow", 1, {{"radius", B, 128}}},
    {OP_SINE_PLASMA, "sine_plasma", 2, {{"x", B, 1}, {"y", B, 1}}},
    {OP_DISPLACE, "displace", 6, {{"map", L, 0}, {"byte", C, 0}, {"x", B, 0}, {"unused3", B, 0}, {"unused4", B, 0}, {"y", B, 0}}},
    {OP_CROSS_BLUR, "cross_blur", 2, {{"passes", B, 1}, {"distance", B, 1}}},
    {OP_DIRECTIONAL_BLUR, "directional_blur", 3, {{"map", L, 0}, {"byte", C, 0}, {"samples", B, 1}}},
    {OP_TEXT, "text", 6, {{"height", B, 32}, {"x", B, 0}, {"y", B, 0}, {"bold", B, 0}, {"italic", B, 0}, {"font", ParamKind::Font, 0}}},
    {OP_NOISE, "noise", 2, {{"lattice", B, 2}, {"seed", B, 0}}},
    {OP_FRACTAL_NOISE, "fractal_noise", 1, {{"seed", B, 0}}},
    {OP_COLOUR_RAMP, "colour_ramp", 3, {{"from", K, 0}, {"to", K, 0}, {"byte", C, 0}}},
    {OP_LIGHT_BY_LAYER, "light_by_layer", 2, {{"layer", L, 0}, {"byte", C, 0}}},
    {OP_LIGHT, "light", 1, {{"value", B, 128}}},
    {OP_COPY_LAYER, "copy_layer", 1, {{"layer", L, 0}}},
    {OP_CELLS, "cells", 3, {{"points", B, 16}, {"scale", B, 32}, {"seed", B, 0}}},
    {OP_TWIRL, "twirl", 1, {{"strength", B, 127}}},
    {OP_SINE_WARP, "sine_warp", 4, {{"waves_x", B, 1}, {"waves_y", B, 1}, {"amount_x", B, 0}, {"amount_y", B, 0}}},
    {OP_BLEND, "blend", 2, {{"layer", L, 0}, {"weight", B, 128}}},
    {OP_BLEND_MASK, "blend_mask", 3, {{"layer", L, 0}, {"mask", L, 0}, {"byte", C, 0}}},
    {OP_CLAMP_CHANNEL, "clamp_channel", 3, {{"byte", C, 0}, {"low", B, 0}, {"high", B, 255}}},
    {OP_SINE_CHANNEL, "sine_channel", 2, {{"byte", C, 0}, {"frequency", B, 1}}},
    {OP_LIGHTEN, "lighten", 1, {{"layer", L, 0}}},
    {OP_HUE_SATURATION, "hue_saturation", 2, {{"hue", B, 0}, {"desaturate", B, 0}}},
    {OP_EMBOSS, "emboss", 0, {}},
    {OP_INVERT, "invert", 0, {}},
    {OP_REFRACT, "refract", 3, {{"map", L, 0}, {"byte", C, 0}, {"strength", B, 127}}},
    {OP_PIXELATE, "pixelate", 2, {{"columns", B, 1}, {"rows", B, 1}}},
    {OP_SHIFT, "shift", 2, {{"x", B, 0}, {"y", B, 0}}},
    {OP_CRYSTALLIZE, "crystallize", 2, {{"points", B, 1}, {"seed", B, 0}}},
    {OP_RECTANGLE, "rectangle", 4, {{"left", B, 0}, {"top", B, 0}, {"width", B, 128}, {"height", B, 128}}},
    {OP_RING, "ring", 4, {{"radius", B, 64}, {"thickness", B, 16}, {"x", B, 128}, {"y", B, 128}}},
    {OP_CONTRAST, "contrast", 1, {{"value", B, 128}}},
    {OP_FINISH, "finish", 2, {{"sub", B, 0}, {"keep", B, 0}}},
    {OP_CORNER_GRADIENT, "corner_gradient", 4, {{"top_left", K, 0}, {"top_right", K, 0}, {"bottom_left", K, 0}, {"bottom_right", K, 0}}},
};

}  // namespace

const OpSpec& textureOpSpec(int opcode) { return kOps[opcode]; }

const OpSpec* findTextureOp(const std::string& name) {
    for (const OpSpec& s : kOps)
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<ColumnSpec> unitColumnSpecs(Variant v, int type) {
    using CK = ColumnKind;
    if (type == UNIT_SONG_TRACK) {
        if (v == Variant::Marlin) return {{"volume", CK::Byte}};
        return {{"volume", CK::Byte}, {"speed", CK::Byte}};
    }
    if (!unitTypeHasClass(v, type)) return {};
    switch (type) {
    case UNIT_DRUM_SYNTH:
        return {{"kick_start", CK::Byte},      {"kick_end", CK::Byte},      {"kick_pitch_time", CK::Byte},
                {"kick_pitch_shape", CK::Byte}, {"kick_time", CK::Byte},     {"kick_shape", CK::Byte},
                {"snare_pitch", CK::Byte},      {"snare_mix", CK::Byte},     {"snare_pitch_time", CK::Byte},
                {"snare_pitch_shape", CK::Byte}, {"snare_time", CK::Byte},   {"snare_shape", CK::Byte},
                {"hat_time", CK::Byte},         {"hat_shape", CK::Byte},     {"kick", CK::Trigger},
                {"snare", CK::Trigger},         {"hat", CK::Trigger}};
    case UNIT_DISTORTION: return {{"drive", CK::Byte}, {"ceiling", CK::Byte}};
    case UNIT_TONE_SYNTH:
        return {{"wave1", CK::Waveform}, {"wave2", CK::Waveform}, {"level1", CK::Byte},
                {"level2", CK::Byte},    {"detune", CK::Byte},    {"filter", CK::FilterMode},
                {"cutoff", CK::Byte},    {"resonance", CK::Byte}, {"env_time", CK::Byte},
                {"env_depth", CK::Byte}, {"note", CK::Note}};
    case UNIT_FILTER: return {{"mode", CK::FilterMode}, {"cutoff", CK::Byte}, {"resonance", CK::Byte}};
    case UNIT_ECHO:
        return {{"dry_left", CK::Byte},   {"dry_right", CK::Byte},      {"echo_left", CK::Byte},
                {"echo_right", CK::Byte}, {"delay_left", CK::Byte},     {"delay_right", CK::Byte},
                {"unused6", CK::Byte},    {"unused7", CK::Byte},        {"feedback_left", CK::Byte},
                {"feedback_right", CK::Byte}};
    case UNIT_MOD_DELAY: return {{"rate", CK::Byte}, {"depth", CK::Byte}, {"mode", CK::ModDelayMode}};
    case UNIT_EQUALIZER:
        return {{"low_gain", CK::Byte},   {"mid_gain", CK::Byte},      {"high_gain", CK::Byte},
                {"low_cutoff", CK::Byte}, {"low_resonance", CK::Byte}, {"mid_cutoff", CK::Byte},
                {"mid_resonance", CK::Byte}, {"high_cutoff", CK::Byte}, {"high_resonance", CK::Byte}};
    default: return {};
    }
}

}  // namespace authoring
