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

ShapeParamSpec shapeParamSpec(int kind, Variant v) {
    switch (kind) {
    case MESH_SPHERE: return {{"rings", "segments"}, 2};
    case MESH_CYLINDER: return {{"segments", "steps", "caps"}, 3};
    case MESH_CONE: return {{"segments", "cap"}, 2};
    case MESH_GRID: return {{"steps_x", "steps_z"}, 2};
    case MESH_ARC: return {{"points", "sweep"}, 2};
    case MESH_LINE: return {{"points"}, 1};
    case MESH_LOFT: return v == Variant::Marlin ? ShapeParamSpec{{}, 0} : ShapeParamSpec{{"path", "section"}, 2};
    case MESH_RING: return {{"segments", "inner"}, 2};
    default: return {{}, 0};
    }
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
