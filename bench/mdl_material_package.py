#!/usr/bin/env python3
"""Writes a package of MDL material graphs for bench/mdl_export_scaling.sh: GRAPHS graphs
"material0", "material1", ... of NODES nodes each (the shape of
bench/mdl_graph/MDLGraphPackageGenerator.cpp's material package). Every tenth node is an exposed
float constant starting a chain of ten: max(a, b) instances chained through "a" and fed by the
chain's constant through "b", with a dot in the middle. The chains' ends are joined pairwise by
max(a, b) until one value is left, which becomes the roughness of diffuse_reflection_bsdf ->
material_surface -> material, the graph's output. (One long chain would nest deeper than the MDL
compiler takes.)

Two shapes share every node's value with more than one user, so that an evaluation that walks
every path instead of every node grows exponentially: `--shape ladder`, where node i takes nodes
i-1 and i-2 (the paths to the root grow as the Fibonacci numbers), and `--shape diamond`, where
the one output of node i feeds both inputs of node i+1 (2^NODES paths). Both start at an
exposed float constant "c1" and ::state::animation_time(), chain max(a, b) instances and end
in the same material.

Usage: mdl_material_package.py <package.qlm> [--nodes 200] [--graphs 1] [--shape chains|ladder|diamond]
                               [--identifier mdl_material_bench]
"""
import argparse


def operand(name, value):
    return (f'<mdloperandvalue><name v="{name}"/><type v="mdl::float"/><value v="{value}"/>'
            '<mdl_operand_meta_data><accept_connection v="1"/></mdl_operand_meta_data></mdloperandvalue>')


def link(name, source):
    return f'<connection><identifier v="{name}"/><connRef v="{source}"/></connection>'


def chain_node(uid, constant):
    kind = (uid - 1) % 10
    text = f'    <mdl_node><uid v="{uid}"/>'
    if kind == 0:
        text += (f'<GUILayout><gpos v="{uid * 10} 0 0"/></GUILayout><mdl_node_implementation>'
                 f'<mdl_node_implementation_constant><mdl_operands>{operand(f"c{uid}", "0.5")}</mdl_operands>'
                 '<is_exposed v="1"/></mdl_node_implementation_constant></mdl_node_implementation>')
    elif kind == 5:
        text += (f'<connections>{link("input", uid - 1)}</connections><mdl_node_implementation>'
                 '<mdl_node_implementation_passthrough/></mdl_node_implementation>')
    else:
        text += (f'<connections>{link("a", uid - 1)}{link("b", constant)}</connections><GUILayout>'
                 f'<gpos v="{uid * 10} 40 0"/></GUILayout><mdl_node_implementation>'
                 '<mdl_node_implementation_mdl_instance><mdl_path v="mdl::math::max(float,float)"/>'
                 f'<mdl_operands>{operand("a", "0")}{operand("b", "0")}</mdl_operands>'
                 '</mdl_node_implementation_mdl_instance></mdl_node_implementation>')
    return text + '</mdl_node>\n'


def instance_node(uid, path, links):
    return (f'    <mdl_node><uid v="{uid}"/><connections>{links}</connections><mdl_node_implementation>'
            f'<mdl_node_implementation_mdl_instance><mdl_path v="{path}"/><mdl_operands></mdl_operands>'
            '</mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>\n')


def material_end(nodes, root, uid):
    """Appends the bsdf, surface and material nodes over `root` after `uid`; returns the material's uid."""
    nodes.append(instance_node(uid + 1, "mdl::df::diffuse_reflection_bsdf(color,float,string)", link("roughness", root)))
    nodes.append(instance_node(uid + 2, "mdl::material_surface(bsdf,material_emission)", link("scattering", uid + 1)))
    nodes.append(instance_node(
        uid + 3, "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
        link("surface", uid + 2)))
    return uid + 3


def graph_wrap(index, nodes, inputs, root):
    return (f'  <mdl_graph>\n   <identifier v="material{index}"/>\n   <uid v="{1000 + index}"/>\n   <nodes>\n'
            + "".join(nodes) + f'   </nodes>\n   <inputs>{"".join(inputs)}</inputs>\n'
            f'   <outputs><mdl_output><nodeuid v="{root}"/></mdl_output></outputs>\n  </mdl_graph>\n')


def shared_graph_text(index, count, shape):
    """A graph of the exposed constant "c1" (node 1), ::state::animation_time() (node 2, so
    that no call of the chain folds into a constant) and max(a, b) nodes 3..count, node 3 of
    nodes 2 and 1, each later one of two values of the nodes before it: i-1 and i-2 on a
    ladder, i-1 twice on a diamond."""
    nodes = [chain_node(1, 1), instance_node(2, "mdl::state::animation_time()", "")]
    for uid in range(3, count + 1):
        second = uid - 2 if shape == "ladder" or uid == 3 else uid - 1
        nodes.append(instance_node(uid, "mdl::math::max(float,float)", link("a", uid - 1) + link("b", second)))
    inputs = ['<mdl_input><nodeuid v="1"/><identifier v="c1"/></mdl_input>']
    return graph_wrap(index, nodes, inputs, material_end(nodes, count, count))


def graph_text(index, count):
    nodes = []
    inputs = []
    constant = 1
    for uid in range(1, count + 1):
        if (uid - 1) % 10 == 0:
            constant = uid
            if uid <= count // 2:
                inputs.append(f'<mdl_input><nodeuid v="{uid}"/><identifier v="c{uid}"/></mdl_input>')
        nodes.append(chain_node(uid, constant))
    ends = list(range(10, count + 1, 10)) or [count]
    uid = count
    while len(ends) > 1:
        joined = []
        for left, right in zip(ends[0::2], ends[1::2]):
            uid += 1
            nodes.append(instance_node(uid, "mdl::math::max(float,float)", link("a", left) + link("b", right)))
            joined.append(uid)
        if len(ends) % 2:
            joined.append(ends[-1])
        ends = joined
    return graph_wrap(index, nodes, inputs, material_end(nodes, ends[0], uid))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--nodes", type=int, default=200)
    parser.add_argument("--graphs", type=int, default=1)
    parser.add_argument("--shape", choices=["chains", "ladder", "diamond"], default="chains")
    parser.add_argument("--identifier", default="mdl_material_bench")
    args = parser.parse_args()
    identifier = args.identifier
    with open(args.package, "w", encoding="utf-8") as out:
        out.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<package>\n <identifier v="{identifier}"/>\n'
                  ' <formatVersion v="1.1.0.202501"/>\n <updaterVersion v="1.1.0.202501"/>\n'
                  f' <fileUID v="{{{identifier}}}"/>\n <versionUID v="1"/>\n <dependencies/>\n <content>\n')
        for index in range(args.graphs):
            out.write(graph_text(index, args.nodes) if args.shape == "chains"
                      else shared_graph_text(index, args.nodes, args.shape))
        out.write(' </content>\n</package>\n')


if __name__ == "__main__":
    main()
