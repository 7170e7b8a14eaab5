// Writes the bundle's Turtle from the parameter table at build time:
// manifest.ttl, vantrel.ttl (the plug-in and its ports) and presets.ttl.
// usage: vantrel_ttl_gen OUT-DIR PLUGIN-BINARY [UI-BINARY]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lv2/ports.h"
#include "lv2/ttl_writer.h"
#include "model/parameters.h"

using namespace model;
using namespace lv2port;

namespace {

// The shortest value in the control's unit that gives the parameter value
// exactly (0 dB rather than the law's 4e-7 for the unity level).
std::string userNumber(const UserControl& c, float value) {
    char text[64];
    const double user = userFromValue(c, value);
    for (int places = 1; places <= 12; ++places) {
        std::snprintf(text, sizeof text, "%.*f", places, user);
        const float back = valueFromUser(c, std::strtof(text, nullptr));
        if (std::memcmp(&back, &value, sizeof value) == 0) return ttl::number(std::strtod(text, nullptr));
    }
    std::fprintf(stderr, "no value of %s in its unit gives %.9g\n", c.symbol, static_cast<double>(value));
    std::exit(1);
}

// The port's name: its own, or the parameter's host name without the spaces around it.
std::string portName(const UserControl& c) {
    std::string n = c.name ? c.name : kParameters[c.id].name ? kParameters[c.id].name : c.symbol;
    const auto first = n.find_first_not_of(' ');
    return first == std::string::npos ? c.symbol : n.substr(first, n.find_last_not_of(' ') - first + 1);
}

float programDefault(int id) { return kProgramDefaults[kParameters[id].programSlot]; }

const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

void writeManifest(const std::string& dir, const char* binary, const char* uiBinary) {
    FILE* f = ttl::open(dir, "manifest.ttl");
    std::fputs(kPrefixes, f);
    std::fprintf(f, "<%s>\n    a lv2:Plugin ;\n    lv2:binary <%s> ;\n    rdfs:seeAlso <vantrel.ttl> .\n", kPluginUri,
                 binary);
    if (uiBinary)
        std::fprintf(f, "\n<%s>\n    a ui:X11UI ;\n    ui:binary <%s> ;\n    rdfs:seeAlso <vantrel.ttl> .\n", kUiUri,
                     uiBinary);
    for (const Preset& p : kPresets)
        std::fprintf(f, "\n<%s%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:seeAlso <presets.ttl> .\n",
                     kPresetUriBase, p.slug, kPluginUri);
    ttl::close(f, "manifest.ttl");
}

void writeControl(FILE* f, int index, const UserControl& c) {
    const char* comment = c.scale == UserScale::kOnIsZero ? kEnabledDescription : kParameters[c.id].description;
    if (!comment) {
        std::fprintf(stderr, "%s has no description in the parameter table\n", c.symbol);
        std::exit(1);
    }
    std::fprintf(f, "        a lv2:InputPort, lv2:ControlPort ;\n        lv2:index %d ;\n", index);
    std::fprintf(f, "        lv2:symbol \"%s\" ;\n        lv2:name %s ;\n", c.symbol, ttl::quoted(portName(c).c_str()).c_str());
    std::fprintf(f, "        rdfs:comment %s ;\n", ttl::quoted(comment).c_str());
    std::fprintf(f, "        lv2:default %s ;\n", userNumber(c, programDefault(c.id)).c_str());
    std::fprintf(f, "        lv2:minimum %s ;\n        lv2:maximum %s", ttl::number(c.minimum).c_str(),
                 ttl::number(c.maximum).c_str());
    switch (c.scale) {
        case UserScale::kUnit: break;
        case UserScale::kLevelDb: std::fputs(" ;\n        units:unit units:db", f); break;
        case UserScale::kPercent: std::fputs(" ;\n        units:unit units:pc", f); break;
        case UserScale::kChoice: std::fputs(" ;\n        lv2:portProperty lv2:integer, lv2:enumeration", f); break;
        case UserScale::kSwitch: std::fputs(" ;\n        lv2:portProperty lv2:toggled", f); break;
        case UserScale::kOnIsZero:
            std::fputs(" ;\n        lv2:portProperty lv2:toggled", f);
            if (c.id == kBypass) std::fputs(" ;\n        lv2:designation lv2:enabled", f);
            break;
        case UserScale::kTrigger: std::fputs(" ;\n        lv2:portProperty lv2:toggled, pprop:trigger", f); break;
    }
    for (int i = 0; i < c.numPoints; ++i)
        std::fprintf(f, " ;\n        lv2:scalePoint [ rdfs:label %s ; rdf:value %s ]", ttl::quoted(c.points[i].label).c_str(),
                     ttl::number(c.points[i].value).c_str());
}

void writePlugin(const std::string& dir, bool withUi) {
    FILE* f = ttl::open(dir, "vantrel.ttl");
    std::fputs(kPrefixes, f);
    std::fprintf(f,
                 "<%s#project>\n    a doap:Project ;\n    doap:name \"Vantrel\" ;\n"
                 "    doap:maintainer [ a foaf:Person ; foaf:name \"Brennick\" ] .\n\n"
                 "<%s>\n    a lv2:Plugin, lv2:SpatialPlugin ;\n    doap:name \"Vantrel\" ;\n"
                 "    lv2:project <%s#project> ;\n"
                 "    rdfs:comment \"Surround panner and Lt/Rt matrix encoder: a mono sum of the input placed among "
                 "L, C, R and S on a pan pad and folded into Lt and Rt.\" ;\n"
                 "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n"
                 "    lv2:optionalFeature lv2:hardRTCapable ;\n",
                 kPluginUri, kPluginUri, kPluginUri);
    if (withUi) std::fprintf(f, "    ui:ui <%s> ;\n", kUiUri);
    std::fputs("    lv2:port", f);
    int index = 0;
    const auto next = [&] { std::fputs(index == 0 ? " [\n" : " , [\n", f); };
    for (const AudioPort& a : kAudioPorts) {
        next();
        std::fprintf(f,
                     "        a lv2:%s, lv2:AudioPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n        rdfs:comment %s\n    ]",
                     a.output ? "OutputPort" : "InputPort", index, a.symbol, a.name,
                     ttl::quoted(kAudioDescriptions[index]).c_str());
        ++index;
    }
    for (const UserControl& c : kUserControls) {
        next();
        writeControl(f, index++, c);
        std::fputs("\n    ]", f);
    }
    for (int k = 0; k < kMeterCount; ++k) {
        next();
        std::fprintf(f,
                     "        a lv2:OutputPort, lv2:ControlPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"Meter %s\" ;\n        rdfs:comment %s ;\n"
                     "        lv2:default %s ;\n        lv2:minimum %s ;\n        lv2:maximum %s ;\n"
                     "        units:unit units:db\n    ]",
                     index++, kMeterSymbols[k], kMeterChannels[k], ttl::quoted(kMeterDescriptions[k]).c_str(),
                     ttl::number(kMeterFloorDb).c_str(), ttl::number(kMeterFloorDb).c_str(),
                     ttl::number(kMeterTopDb).c_str());
    }
    for (int k = 0; k < kMeterCount; ++k) {
        next();
        std::fprintf(f,
                     "        a lv2:OutputPort, lv2:ControlPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"Clip %s\" ;\n        rdfs:comment %s ;\n"
                     "        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n"
                     "        lv2:portProperty lv2:toggled\n    ]",
                     index++, kClipSymbols[k], kMeterChannels[k], ttl::quoted(kClipDescription).c_str());
    }
    std::fputs(" .\n", f);
    if (index != kNumPorts) {
        std::fprintf(stderr, "wrote %d ports, the binary has %d\n", index, kNumPorts);
        std::exit(1);
    }
    if (withUi)
        std::fprintf(f,
                     "\n<%s>\n    a ui:X11UI ;\n    lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
                     "    lv2:optionalFeature ui:resize, opts:options ;\n    opts:supportedOption ui:scaleFactor ;\n"
                     "    lv2:extensionData ui:idleInterface .\n",
                     kUiUri);
    ttl::close(f, "vantrel.ttl");
}

void writePresets(const std::string& dir) {
    FILE* f = ttl::open(dir, "presets.ttl");
    std::fputs(kPrefixes, f);
    for (const Preset& p : kPresets) {
        std::fprintf(f, "<%s%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:label %s ;\n    lv2:port",
                     kPresetUriBase, p.slug, kPluginUri, ttl::quoted(p.label).c_str());
        bool first = true;
        for (const UserControl& c : kUserControls) {
            // The host's own bypass is no part of a sound.
            if (c.scale == UserScale::kTrigger || c.id == kBypass) continue;
            std::string value = userNumber(c, programDefault(c.id));
            for (int i = 0; i < p.numValues; ++i)
                if (p.values[i].parameterId == c.id) value = userNumber(c, valueFromUser(c, p.values[i].user));
            std::fprintf(f, "%s [ lv2:symbol \"%s\" ; pset:value %s ]", first ? "" : " ,\n       ", c.symbol,
                         value.c_str());
            first = false;
        }
        std::fputs(" .\n\n", f);
    }
    ttl::close(f, "presets.ttl");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT-DIR PLUGIN-BINARY [UI-BINARY]\n", argv[0]);
        return 2;
    }
    const char* uiBinary = argc == 4 ? argv[3] : nullptr;
    writeManifest(argv[1], argv[2], uiBinary);
    writePlugin(argv[1], uiBinary != nullptr);
    writePresets(argv[1]);
    return 0;
}
