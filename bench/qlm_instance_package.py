#!/usr/bin/env python3
"""Writes the package of bench/export_bench.sh: a QLM graph "bench" of NODES nodes that our CPU
engine renders (three uniforms and a bitmap of a generated ramp, "ramp.png" beside the package, a
chain of filters, then a grey conversion and two levels nodes feeding the outputs "roughness",
"normal" and "basecolor", all 8-bit) at 2^SIZE pixels a side, and two MDL graphs over ::surfaces::layered (tests/data/e2e/qlm_instances/mdl):
"instanced" takes the three outputs of an instance of "bench", "plain" only constants (the same
action without any rendering, for comparison).

Usage: qlm_instance_package.py <package.qlm> [--nodes 50] [--size 11]
"""
import argparse
import os
import struct
import zlib

# Point filters, transformations and blends, the chain bench/README.md's export figures were
# measured with. An instanced graph is cooked with a dynamic output size, which the filters
# that read the pixel size (blur, warp, emboss, sharpen, normal, ...) take too; they stay out so
# that the figures of one build compare with those of another.
FILTERS = [
    ("levels", ["input1"], '<parameter><name v="levelinmid"/><paramValue><constantValueFloat4 v="0.4 0.4 0.4 0.5"/></paramValue></parameter>'),
    ("hsl", ["input1"], '<parameter><name v="hue"/><paramValue><constantValueFloat1 v="0.6"/></paramValue></parameter>'),
    ("blend", ["source", "destination"], '<parameter><name v="blendingmode"/><paramValue><constantValueInt1 v="0"/></paramValue></parameter><parameter><name v="opacitymult"/><paramValue><constantValueFloat1 v="0.5"/></paramValue></parameter>'),
    ("transformation", ["input1"], '<parameter><name v="offset"/><paramValue><constantValueFloat2 v="0.1 0.05"/></paramValue></parameter>'),
    ("curve", ["input1"], ''),
    ("blend", ["source", "destination"], '<parameter><name v="blendingmode"/><paramValue><constantValueInt1 v="3"/></paramValue></parameter>'),
]
COLOURS = ["0.9 0.2 0.1 1", "0.1 0.7 0.3 1", "0.2 0.3 0.8 1"]
SOURCES = len(COLOURS) + 1
# Identifier, usage, colour space and channels (the type: 1 colour, 2 grey) of the outputs.
OUTPUTS = [("roughness", "roughness", "Linear", 2), ("normal", "normal", "Linear", 1), ("basecolor", "baseColor", "sRGB", 1)]


def comp_node(uid, kind, comptype, params, sources):
    connections = "".join(
        f'<connection><identifier v="{name}"/><connRef v="{source}"/><connRefOutput v="{source}1"/></connection>'
        for name, source in sources)
    return (f'<compNode><uid v="{uid}"/><connections>{connections}</connections><compOutputs><compOutput>'
            f'<uid v="{uid}1"/><comptype v="{comptype}"/></compOutput></compOutputs><compImplementation><compFilter>'
            f'<filter v="{kind}"/><parameters>{params}</parameters></compFilter></compImplementation></compNode>')


def write_ramp(path, side=256):
    """An RGBA PNG whose channels run along x, y and the diagonal, so the chain has edges to work on."""
    rows = b"".join(b"\x00" + bytes(v for x in range(side) for v in (x, y, (x + y) // 2, 255)) for y in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def graph(nodes, size):
    body = [comp_node(i, "uniform", 1, f'<parameter><name v="outputcolor"/><paramValue><constantValueFloat4 v="{c}"/>'
                      '</paramValue></parameter>', []) for i, c in enumerate(COLOURS, start=1)]
    body.append(comp_node(SOURCES, "bitmap", 1, '<parameter><name v="bitmapresourcepath"/><paramValue>'
                          '<constantValueString v="pkg:///ramp"/></paramValue></parameter>', []))
    chain_end = nodes - len(OUTPUTS)
    for uid in range(SOURCES + 1, chain_end + 1):
        kind, inputs, params = FILTERS[(uid - SOURCES - 1) % len(FILTERS)]
        body.append(comp_node(uid, kind, 1, params, zip(inputs, [uid - 1, max(1, uid - 3)])))
    grey, normal, colour = chain_end + 1, chain_end + 2, chain_end + 3
    body.append(comp_node(grey, "grayscaleconversion", 2, "", [("input1", chain_end)]))
    body.append(comp_node(normal, "levels", 1, '<parameter><name v="leveloutlow"/><paramValue><constantValueFloat4 '
                          'v="0.4 0.4 0.8 1"/></paramValue></parameter><parameter><name v="levelouthigh"/><paramValue>'
                          '<constantValueFloat4 v="0.6 0.6 1 1"/></paramValue></parameter>', [("input1", chain_end)]))
    body.append(comp_node(colour, "levels", 1, FILTERS[0][2], [("input1", chain_end)]))
    outputs, roots = [], []
    for index, ((identifier, usage, space, channels), source) in enumerate(zip(OUTPUTS, [grey, normal, colour])):
        uid = 600 + index
        outputs.append(f'<graphoutput><identifier v="{identifier}"/><uid v="{uid}"/><usages><usage><components v="RGBA"/>'
                       f'<name v="{usage}"/><colorspace v="{space}"/></usage></usages><channels v="{channels}"/></graphoutput>')
        body.append(f'<compNode><uid v="{1000 + index}"/><connections><connection><identifier v="inputNodeOutput"/>'
                    f'<connRef v="{source}"/><connRefOutput v="{source}1"/></connection></connections><compImplementation>'
                    f'<compOutputBridge><output v="{uid}"/></compOutputBridge></compImplementation></compNode>')
        roots.append(f'<rootOutput><output v="{uid}"/><format v="0"/><usertag v=""/></rootOutput>')
    return (f'<graph><identifier v="bench"/><uid v="100"/><paraminputs></paraminputs><graphOutputs>{"".join(outputs)}'
            f'</graphOutputs><compNodes>{"".join(body)}</compNodes><baseParameters><parameter><name v="outputsize"/>'
            f'<relativeTo v="0"/><paramValue><constantValueInt2 v="{size} {size}"/></paramValue></parameter></baseParameters>'
            f'<root><rootOutputs>{"".join(roots)}</rootOutputs></root></graph>')


def operand(name, mdl_type, value):
    return (f'<mdloperandvalue><name v="{name}"/><type v="{mdl_type}"/><value v="{value}"/><mdl_operand_meta_data>'
            '<accept_connection v="1"/></mdl_operand_meta_data></mdloperandvalue>')


def material_node(uid, connections):
    links = "".join(f'<connection><identifier v="{name}"/><connRef v="1"/><connRefOutput v="{output}"/></connection>'
                    for name, output in connections)
    operands = (operand("base", "mdl::color", "0.5;0.5;0.5") + operand("roughness", "mdl::float", "0.5")
                + operand("normal", "mdl::float3", "0;0;1") + operand("sheen", "mdl::float", "0"))
    return (f'<mdl_node><uid v="{uid}"/><connections>{links}</connections><mdl_node_implementation>'
            f'<mdl_node_implementation_mdl_instance><mdl_path v="mdl::surfaces::layered"/><mdl_operands>{operands}'
            '</mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>')


def mdl_graph(identifier, uid, nodes, root):
    return (f'<mdl_graph><identifier v="{identifier}"/><uid v="{uid}"/><nodes>{nodes}</nodes><outputs><mdl_output>'
            f'<nodeuid v="{root}"/></mdl_output></outputs><mdl_graph_implementation><custom_mdl_graph_implementation>'
            '<graph_definition_id v="mdl_material"/></custom_mdl_graph_implementation></mdl_graph_implementation></mdl_graph>')


def instance_graph():
    bridgings = "".join(f'<outputBridging><uid v="{11 + i}"/><identifier v="{o[0]}"/></outputBridging>'
                        for i, o in enumerate(OUTPUTS))
    instance = ('<mdl_node><uid v="1"/><mdl_node_implementation><mdl_node_implementation_qlm_instance>'
                '<path v="pkg:///bench"/><parameters/><qlm_common_parameters/><qlm_parameters/>'
                f'<outputBridgings>{bridgings}</outputBridgings><input_bridgings/></mdl_node_implementation_qlm_instance>'
                '</mdl_node_implementation></mdl_node>')
    links = [("roughness", 11), ("normal", 12), ("base", 13)]
    return mdl_graph("instanced", 300, instance + material_node(2, links), 2)


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("package")
    arguments.add_argument("--nodes", type=int, default=50)
    arguments.add_argument("--size", type=int, default=11)
    options = arguments.parse_args()
    if options.nodes < SOURCES + len(OUTPUTS) + 1:
        arguments.error(f"--nodes must be at least {SOURCES + len(OUTPUTS) + 1}")
    write_ramp(os.path.join(os.path.dirname(os.path.abspath(options.package)), "ramp.png"))
    content = ('<resource><identifier v="ramp"/><uid v="10"/><type v="bitmap"/><format v="png"/>'
               '<filepath v="ramp.png"/></resource>') + graph(options.nodes, options.size) + instance_graph() + mdl_graph("plain", 310, material_node(2, []), 2)
    with open(options.package, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<package><identifier v="bench"/>'
                  '<formatVersion v="1.1.0.202501"/><updaterVersion v="1.1.0.202501"/><fileUID v="{qlm-instance-bench}"/>'
                  f'<versionUID v="1"/><dependencies/><content>{content}</content></package>\n')


if __name__ == "__main__":
    main()
