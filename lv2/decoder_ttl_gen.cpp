// Writes the decoder bundle's Turtle from the decoder's parameter table at
// build time: manifest.ttl and vantrel-decoder.ttl.
// usage: vantrel_decoder_ttl_gen OUT-DIR PLUGIN-BINARY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lv2/decoder_ports.h"
#include "lv2/ttl_writer.h"

using namespace lv2decoder;
namespace dp = model::decoder_params;

namespace {

std::string trimmed(const char* s) {
    std::string n = s;
    const auto first = n.find_first_not_of(' ');
    return n.substr(first, n.find_last_not_of(' ') - first + 1);
}

const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT-DIR PLUGIN-BINARY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    FILE* m = ttl::open(dir, "manifest.ttl");
    std::fputs(kPrefixes, m);
    std::fprintf(m, "<%s>\n    a lv2:Plugin ;\n    lv2:binary <%s> ;\n    rdfs:seeAlso <vantrel-decoder.ttl> .\n",
                 kPluginUri, argv[2]);
    ttl::close(m, "manifest.ttl");

    FILE* f = ttl::open(dir, "vantrel-decoder.ttl");
    std::fputs(kPrefixes, f);
    std::fprintf(f,
                 "<%s#project>\n    a doap:Project ;\n    doap:name \"Vantrel\" ;\n"
                 "    doap:maintainer [ a foaf:Person ; foaf:name \"Brennick\" ] .\n\n"
                 "<%s>\n    a lv2:Plugin, lv2:SpatialPlugin ;\n    doap:name \"Vantrel Decoder\" ;\n"
                 "    lv2:project <%s#project> ;\n"
                 "    rdfs:comment \"Lt/Rt matrix decoder for monitoring: passive or steered L, C, R, S, as 4.0, 5.1, "
                 "or the stereo and mono monitor modes.\" ;\n"
                 "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n"
                 "    lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:port",
                 kPluginUri, kPluginUri, kPluginUri);
    int index = 0;
    const auto next = [&] { std::fputs(index == 0 ? " [\n" : " , [\n", f); };
    for (const char* in : {"lt", "rt"}) {
        next();
        std::fprintf(f,
                     "        a lv2:InputPort, lv2:AudioPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n        rdfs:comment %s\n    ]",
                     index, in, index == 0 ? "Lt" : "Rt", ttl::quoted(kInputDescriptions[index]).c_str());
        ++index;
    }
    for (int c = 0; c < decoder::kOutputs; ++c) {
        next();
        std::fprintf(f,
                     "        a lv2:OutputPort, lv2:AudioPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"Out %d (%s)\" ;\n        rdfs:comment %s\n    ]",
                     index, kOutputSymbols[c], c + 1, kOutputNames[c], ttl::quoted(kOutputDescriptions[c]).c_str());
        ++index;
    }
    for (int p = 0; p < dp::kNumParams; ++p) {
        const Control& c = kControls[p];
        next();
        std::fprintf(f,
                     "        a lv2:InputPort, lv2:ControlPort ;\n        lv2:index %d ;\n"
                     "        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n        rdfs:comment %s ;\n"
                     "        lv2:default %s ;\n        lv2:minimum %s ;\n        lv2:maximum %s",
                     index, c.symbol, trimmed(dp::kParameters[p].name).c_str(),
                     ttl::quoted(dp::kParameters[p].description).c_str(), ttl::number(c.defaultValue).c_str(),
                     ttl::number(c.minimum).c_str(), ttl::number(c.maximum).c_str());
        if (p == dp::kMode) std::fputs(" ;\n        lv2:portProperty lv2:toggled", f);
        if (p == dp::kOutput) {
            std::fputs(" ;\n        lv2:portProperty lv2:integer, lv2:enumeration", f);
            for (int i = 0; i < decoder::kLayouts; ++i)
                std::fprintf(f, " ;\n        lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %d ]", dp::kLayoutNames[i], i);
        }
        if (p == dp::kSurroundDelay) std::fputs(" ;\n        units:unit units:ms", f);
        if (p == dp::kSteeringSpeed) std::fputs(" ;\n        units:unit units:pc", f);
        if (p == dp::kOutputLevel) std::fputs(" ;\n        units:unit units:db", f);
        std::fputs("\n    ]", f);
        ++index;
    }
    std::fputs(" .\n", f);
    if (index != kNumPorts) {
        std::fprintf(stderr, "wrote %d ports, the binary has %d\n", index, kNumPorts);
        return 1;
    }
    ttl::close(f, "vantrel-decoder.ttl");
    return 0;
}
