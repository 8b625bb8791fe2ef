#!/usr/bin/env python3
"""Writes the packages of tests/e2e/engine/ParameterRendersTest.cpp: each holds outputs that
render one node at two values of a parameter (see README.md)."""
import os

def p(name, elem, v):
    return f'<parameter><name v="{name}"/><paramValue><{elem} v="{v}"/></paramValue></parameter>'
def pi(name, v): return p(name, 'constantValueInt1', v)
def pb(name, v): return p(name, 'constantValueBool', v)
def pf(name, v): return p(name, 'constantValueFloat1', v)
def pf2(name, v): return p(name, 'constantValueFloat2', v)
def pf4(name, v): return p(name, 'constantValueFloat4', v)
def pbase(name, elem, v):
    return f'<parameter><name v="{name}"/><relativeTo v="0"/><paramValue><{elem} v="{v}"/></paramValue></parameter>'

# frameoffset = vector2(rand(0.8), rand(0.8)) - (0.4, 0.4)
RANDOM_OFFSET = ('<parameter><name v="frameoffset"/><paramValue><dynamicValue><rootnode v="6"/><paramNodes>'
 '<paramNode><uid v="1"/><function v="const_float1"/><type v="256"/><funcDatas><funcData><name v="__constant__"/><constantValue><constantValueFloat1 v="0.8"/></constantValue></funcData></funcDatas></paramNode>'
 '<paramNode><uid v="2"/><connections><connection><identifier v="a"/><connRef v="1"/></connection></connections><function v="rand"/><type v="256"/></paramNode>'
 '<paramNode><uid v="3"/><connections><connection><identifier v="a"/><connRef v="1"/></connection></connections><function v="rand"/><type v="256"/></paramNode>'
 '<paramNode><uid v="4"/><connections><connection><identifier v="componentsin"/><connRef v="2"/></connection><connection><identifier v="componentslast"/><connRef v="3"/></connection></connections><function v="vector2"/><type v="512"/></paramNode>'
 '<paramNode><uid v="5"/><function v="const_float2"/><type v="512"/><funcDatas><funcData><name v="__constant__"/><constantValue><constantValueFloat2 v="0.4 0.4"/></constantValue></funcData></funcDatas></paramNode>'
 '<paramNode><uid v="6"/><connections><connection><identifier v="a"/><connRef v="4"/></connection><connection><identifier v="b"/><connRef v="5"/></connection></connections><function v="sub"/><type v="512"/></paramNode>'
 '</paramNodes></dynamicValue></paramValue></parameter>')

def fxmap_node(uid, out_uid, root, datas, nodes, params='', comptype=2, inputs=''):
    """datas: list of (uid, type, params); nodes: list of (uid, type, data, [(output, ref)])"""
    d = ''.join(f'<paramsGraphData><uid v="{u}"/><type v="{t}"/><parameters>{ps}</parameters></paramsGraphData>' for u, t, ps in datas)
    n = ''.join(f'<paramsGraphNode><uid v="{u}"/><type v="{t}"/><data v="{dd}"/><connections>'
                + ''.join(f'<connection><identifier v="{o}"/><connRef v="{r}"/></connection>' for o, r in conns)
                + '</connections></paramsGraphNode>' for u, t, dd, conns in nodes)
    return (f'    <compNode>\n     <uid v="{uid}"/>\n{inputs}     <compOutputs><compOutput><uid v="{out_uid}"/><comptype v="{comptype}"/></compOutput></compOutputs>\n'
            f'     <compImplementation><compFilter><filter v="fxmaps"/><parameters>{params}</parameters>'
            f'<paramsGraphs><paramsGraph><name v="fxmap"/><uid v="{uid}0"/><rootnode v="{root}"/><paramsGraphDatas>{d}</paramsGraphDatas>'
            f'<paramsGraphNodes>{n}</paramsGraphNodes></paramsGraph></paramsGraphs></compFilter></compImplementation>\n    </compNode>\n')

def output_bridge(uid, source, source_out, output):
    return (f'    <compNode>\n     <uid v="{uid}"/>\n     <connections><connection><identifier v="inputNodeOutput"/><connRef v="{source}"/><connRefOutput v="{source_out}"/></connection></connections>\n'
            f'     <compImplementation><compOutputBridge><output v="{output}"/></compOutputBridge></compImplementation>\n    </compNode>\n')

def graph(identifier, uid, nodes_xml, outputs, base='', extra=''):
    """outputs: list of (identifier, uid, components)"""
    go = ''.join(f'<graphoutput><identifier v="{i}"/><uid v="{u}"/><usages><usage><components v="{c}"/><name v="{i}"/></usage></usages></graphoutput>' for i, u, c in outputs)
    ro = ''.join(f'<rootOutput><output v="{u}"/><format v="0"/><usertag v=""/></rootOutput>' for i, u, c in outputs)
    return (f'  <graph>\n   <identifier v="{identifier}"/>\n   <uid v="{uid}"/>\n   <paraminputs></paraminputs>\n'
            f'   <graphOutputs>{go}</graphOutputs>\n   <compNodes>\n{nodes_xml}   </compNodes>\n'
            f'   <baseParameters><parameter><name v="outputsize"/><relativeTo v="0"/><paramValue><constantValueInt2 v="8 8"/></paramValue></parameter>{base}</baseParameters>\n'
            f'   <root><rootOutputs>{ro}</rootOutputs></root>\n  </graph>\n')

def package(identifier, graphs_xml, resources=''):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<package>\n <identifier v="{identifier}"/>\n <formatVersion v="1.1.0.202501"/>\n'
            f' <updaterVersion v="1.1.0.202501"/>\n <fileUID v="{{{identifier}}}"/>\n <versionUID v="1"/>\n <dependencies/>\n <content>\n{resources}{graphs_xml} </content>\n</package>\n')


def fxmap_seeds():
    """An Iterate of 12 discs moved by rand(): one FX-map per place a seed is set."""
    DISC = lambda seed, inh: (pi('patterntype', 3) + pf2('patternsize', '0.08 0.08') + pf('opacity', 1) + RANDOM_OFFSET
                              + (pi('randomseed', seed) if seed else '') + (pb('randominherited', 0) if not inh else ''))
    def tree(count=12, it=(0, 1), sw=None, q=(0, 1)):
        datas = [(1, 'paramset', DISC(*q)),
                 (2, 'addnode', pi('numberadded', count) + (pi('randomseed', it[0]) if it[0] else '') + (pb('randominherited', 0) if not it[1] else ''))]
        nodes = [(11, 'paramset', 1, [])]
        target = 11
        if sw is not None:
            datas.append((3, 'markov2', pb('switch', 0) + (pi('randomseed', sw[0]) if sw[0] else '') + (pb('randominherited', 0) if not sw[1] else '')))
            nodes.append((13, 'markov2', 3, [('output0', 11)]))
            target = 13
        nodes.append((12, 'addnode', 2, [('output1', target)]))
        return 12, datas, nodes
    cases = [
        ('one', 0, dict(count=1)),
        ('plain', 0, {}),
        ('node5', 5, {}),
        ('iterate5', 0, dict(it=(5, 1))),
        ('iterate5abs', 0, dict(it=(5, 0))),
        ('iterate5absnode5', 5, dict(it=(5, 0))),
        ('quadrant5', 0, dict(q=(5, 1))),
        ('quadrant5abs', 0, dict(q=(5, 0))),
        ('quadrant0abs', 0, dict(q=(0, 0))),
        ('switch0', 0, dict(sw=(0, 1))),
        ('switch5', 0, dict(sw=(5, 1))),
        ('switch5abs', 0, dict(sw=(5, 0))),
    ]
    xml = ''
    outs = []
    for i, (name, F, kw) in enumerate(cases):
        uid = 100 + i
        root, datas, nodes = tree(**kw)
        params = pbase('randomseed', 'constantValueInt1', F) if F else ''
        xml += fxmap_node(uid, uid * 10 + 1, root, datas, nodes, params)
        xml += output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'L'))
    g1 = graph('seeds', 1, xml, outs)
    root, datas, nodes = tree()
    g2 = graph('graph_seed', 2, fxmap_node(100, 1001, root, datas, nodes) + output_bridge(900, 100, 1001, 600),
               [('graph_seed', 600, 'L')], base=pbase('randomseed', 'constantValueInt1', 7))
    return package('fxmap_seeds', g1 + g2)

def uniform_node(uid, out_uid, colour, comptype=1):
    return (f'    <compNode>\n     <uid v="{uid}"/>\n     <compOutputs><compOutput><uid v="{out_uid}"/><comptype v="{comptype}"/></compOutput></compOutputs>\n'
            f'     <compImplementation><compFilter><filter v="uniform"/><parameters>{pf4("outputcolor", colour)}</parameters></compFilter></compImplementation>\n    </compNode>\n')


def background_link(source, source_out):
    return (f'     <connections><connection><identifier v="background"/><connRef v="{source}"/>'
            f'<connRefOutput v="{source_out}"/></connection></connections>\n')


def fxmap_blending():
    """A disc drawn over a square (an Iterate draws output1, then output0) or over a background
    input, by each blending mode."""
    def disc(mode, opacity):
        return pi('patterntype', 3) + pf2('patternsize', '0.5 0.5') + p('opacity', 'constantValueFloat' + ('4' if ' ' in opacity else '1'), opacity) + pi('blendingmode', mode)
    def square(opacity):
        return pi('patterntype', 2) + pf('opacity', opacity)
    xml, outs = '', []
    modes = ['addsub', 'max', 'alpha']
    for mode, name in enumerate(modes):
        # Gray: a 0.4 disc over a 0.9 square.
        uid = 100 + mode
        datas = [(1, 'paramset', disc(mode, '0.4')), (2, 'paramset', square('0.9')), (3, 'addnode', '')]
        nodes = [(11, 'paramset', 1, []), (12, 'paramset', 2, []), (13, 'addnode', 3, [('output0', 11), ('output1', 12)])]
        xml += fxmap_node(uid, uid * 10 + 1, 13, datas, nodes)
        xml += output_bridge(900 + mode, uid, uid * 10 + 1, 600 + mode)
        outs.append((f'square_{name}', 600 + mode, 'L'))
        # Colour: a red disc of alpha 0.5 over a blue background input.
        uid = 110 + mode
        datas = [(1, 'paramset', disc(mode, '1 0 0 0.5'))]
        xml += fxmap_node(uid, uid * 10 + 1, 11, datas, [(11, 'paramset', 1, [])], comptype=1,
                          inputs=background_link(200, 2001))
        xml += output_bridge(910 + mode, uid, uid * 10 + 1, 610 + mode)
        outs.append((f'background_{name}', 610 + mode, 'RGBA'))
    xml += uniform_node(200, 2001, '0 0 1 1')
    # Colour: an opaque red disc over a white background input at global opacity 0.5.
    datas = [(1, 'paramset', disc(2, '1 0 0 1'))]
    xml += fxmap_node(120, 1201, 11, datas, [(11, 'paramset', 1, [])], params=pf('opacitymult', 0.5), comptype=1,
                      inputs=background_link(201, 2011))
    xml += output_bridge(920, 120, 1201, 620)
    outs.append(('white_alpha_half', 620, 'RGBA'))
    xml += uniform_node(201, 2011, '1 1 1 1')
    return package('fxmap_blending', graph('blending', 1, xml, outs))


def filter_node(uid, out_uid, filter, params, links=(), comptype=1):
    conns = ''.join(f'<connection><identifier v="{i}"/><connRef v="{r}"/><connRefOutput v="{o}"/></connection>'
                    for i, r, o in links)
    return (f'    <compNode>\n     <uid v="{uid}"/>\n     <connections>{conns}</connections>\n'
            f'     <compOutputs><compOutput><uid v="{out_uid}"/><comptype v="{comptype}"/></compOutput></compOutputs>\n'
            f'     <compImplementation><compFilter><filter v="{filter}"/><parameters>{params}</parameters></compFilter></compImplementation>\n    </compNode>\n')


def blend_switch():
    """A red source of alpha 0.5 over an opaque blue destination, by Switch and by Copy at
    opacities either side of 1."""
    xml = uniform_node(1, 11, '1 0 0 0.5') + uniform_node(2, 21, '0 0 1 1')
    outs = []
    cases = [('switch_half', 7, 0.5), ('switch_almost', 7, 0.99), ('switch_full', 7, 1), ('copy_half', 0, 0.5)]
    for i, (name, mode, opacity) in enumerate(cases):
        uid = 100 + i
        xml += filter_node(uid, uid * 10 + 1, 'blend', pi('blendingmode', mode) + pf('opacitymult', opacity),
                           [('source', 1, 11), ('destination', 2, 21)])
        xml += output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'RGBA'))
    return package('blend_switch', graph('blend_switch', 1, xml, outs))


def text_position():
    """A white "a" on black at several positions and tilings (beside text_font.qlm, whose face
    resources/text-face.ttf it reads)."""
    face = '  <resource><identifier v="face"/><uid v="10"/><type v="font"/><format v="ttf"/><filepath v="resources/text-face.ttf"/></resource>\n'
    cases = [('centre', '0 0', 3), ('edge', '0.45 0', 3), ('edge_cut', '0.45 0', 0), ('far', '0.9 0', 3),
             ('once_right', '1 0', 3), ('once_left', '-1 0', 3), ('low_wrapped', '0 0.45', 2), ('low_cut', '0 0.45', 1),
             ('left', '0 0', 3, 0), ('right', '0 0', 3, 2)]
    xml, outs = '', []
    for i, (name, position, tiling, *alignment) in enumerate(cases):
        uid = 100 + i
        params = (p('text', 'constantValueString', 'a') + p('fontdata', 'constantValueString', 'pkg:///face')
                  + pi('alignment', alignment[0] if alignment else 1) + pf('fontsize', 0.3) + pf4('frontcolor', '1 1 1 1') + pf4('background', '0 0 0 1')
                  + pf2('position', position) + pbase('tiling', 'constantValueInt1', tiling))
        xml += filter_node(uid, uid * 10 + 1, 'text', params, comptype=2)
        xml += output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'L'))
    return package('text_position', graph('text_position', 1, xml, outs), resources=face)


def gradient_midpoints():
    """A gradient map of black (midpoint m) to white over a horizontal ramp (an FX-map
    gradation, (x + 0.5) / 256), by interpolation mode and midpoint."""
    ramp = fxmap_node(1, 11, 21, [(2, 'paramset', pi('patterntype', 10))], [(21, 'paramset', 2, [])])
    xml, outs = ramp, []
    cases = [('smooth_m2', 1, 0.2), ('smooth_m8', 1, 0.8), ('linear_m2', 0, 0.2), ('linear_m8', 0, 0.8)]
    for i, (name, mode, midpoint) in enumerate(cases):
        uid = 100 + i
        keys = ''.join(f'<paramsArrayCell><uid v="{uid}{k}"/><parameters>{pf("position", position)}'
                       f'{pf4("value", value)}{pf("midpoint", midpoint)}</parameters></paramsArrayCell>'
                       for k, (position, value) in enumerate([(0, '0 0 0 1'), (1, '1 1 1 1')]))
        node = filter_node(uid, uid * 10 + 1, 'gradient', pi('interpmode', mode) + pb('colorswitch', 0),
                           [('input1', 1, 11)], comptype=2)
        node = node.replace('</parameters></compFilter>',
                            f'</parameters><paramsArrays><paramsArray><name v="gradientrgba"/><uid v="{uid}9"/>'
                            f'<paramsArrayCells>{keys}</paramsArrayCells></paramsArray></paramsArrays></compFilter>')
        xml += node + output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'L'))
    # A colour gradient map of one colour in a 16-bit node.
    keys = ''.join(f'<paramsArrayCell><uid v="1109{k}"/><parameters>{pf("position", k)}'
                   f'{pf4("value", "0.85695 0.5 0.25 1")}</parameters></paramsArrayCell>' for k in range(2))
    node = filter_node(110, 1101, 'gradient', pi('interpmode', 0) + pb('colorswitch', 1)
                       + pbase('format', 'constantValueInt1', 1), [('input1', 1, 11)], comptype=1)
    node = node.replace('</parameters></compFilter>',
                        f'</parameters><paramsArrays><paramsArray><name v="gradientrgba"/><uid v="1109"/>'
                        f'<paramsArrayCells>{keys}</paramsArrayCells></paramsArray></paramsArrays></compFilter>')
    xml += node + output_bridge(910, 110, 1101, 610)
    outs.append(('colour16', 610, 'RGBA'))
    return package('gradient_midpoints', graph('gradient_midpoints', 1, xml, outs))



def function_graph(root, nodes):
    """nodes: list of (uid, function, type, [(input, ref)], constant element and value or None)"""
    xml = ''
    for uid, function, type_, conns, const in nodes:
        c = ''.join(f'<connection><identifier v="{i}"/><connRef v="{r}"/></connection>' for i, r in conns)
        d = (f'<funcDatas><funcData><name v="__constant__"/><constantValue><{const[0]} v="{const[1]}"/>'
             f'</constantValue></funcData></funcDatas>') if const else ''
        xml += (f'<paramNode><uid v="{uid}"/>' + (f'<connections>{c}</connections>' if c else '')
                + f'<function v="{function}"/><type v="{type_}"/>{d}</paramNode>')
    return f'<dynamicValue><rootnode v="{root}"/><paramNodes>{xml}</paramNodes></dynamicValue>'


def divisions():
    """Pixel processors (32F) dividing by d = 2 floor(2 x), 0 on the left half, 2 on the right:
    "floats" gives (5 / d, -5 / d, 0 / d, mod(5, d)), "integers" (mod(-5, d), and through
    integers div(-5, d), mod(-5, d), 1)."""
    F, F2, F4, I = 256, 512, 2048, 16
    common = [(1, 'get_float2', F2, [], ('constantValueString', '$pos')),
              (2, 'swizzle1', F, [('vector', 1)], ('constantValueInt1', 0)),
              (3, 'const_float1', F, [], ('constantValueFloat1', 4)),
              (4, 'mul', F, [('a', 2), ('b', 3)], None),
              (5, 'floor', F, [('a', 4)], None),
              (6, 'const_float1', F, [], ('constantValueFloat1', 2)),
              (7, 'div', F, [('a', 5), ('b', 6)], None),
              (8, 'floor', F, [('a', 7)], None),
              (9, 'mul', F, [('a', 8), ('b', 6)], None),  # d
              (10, 'const_float1', F, [], ('constantValueFloat1', 5)),
              (11, 'const_float1', F, [], ('constantValueFloat1', -5)),
              (12, 'const_float1', F, [], ('constantValueFloat1', 0)),
              (13, 'const_float1', F, [], ('constantValueFloat1', 1))]
    def vector4(first, nodes, channels):
        uid = first
        v2, v3, v4 = uid, uid + 1, uid + 2
        nodes += [(v2, 'vector2', F2, [('componentsin', channels[0]), ('componentslast', channels[1])], None),
                  (v3, 'vector3', 1024, [('componentsin', v2), ('componentslast', channels[2])], None),
                  (v4, 'vector4', F4, [('componentsin', v3), ('componentslast', channels[3])], None)]
        return v4
    floats = common + [(20, 'div', F, [('a', 10), ('b', 9)], None), (21, 'div', F, [('a', 11), ('b', 9)], None),
                       (22, 'div', F, [('a', 12), ('b', 9)], None), (23, 'mod', F, [('a', 10), ('b', 9)], None)]
    floats_root = vector4(30, floats, [20, 21, 22, 23])
    integers = common + [(20, 'mod', F, [('a', 11), ('b', 9)], None),
                         (21, 'const_int1', I, [], ('constantValueInt1', -5)),
                         (22, 'toint1', I, [('value', 9)], None),
                         (23, 'div', I, [('a', 21), ('b', 22)], None), (24, 'tofloat', F, [('value', 23)], None),
                         (25, 'mod', I, [('a', 21), ('b', 22)], None), (26, 'tofloat', F, [('value', 25)], None)]
    integers_root = vector4(30, integers, [20, 24, 26, 13])
    xml, outs = '', []
    for i, (name, root, nodes) in enumerate([('floats', floats_root, floats), ('integers', integers_root, integers)]):
        uid = 100 + i
        params = pi('format', 3) + f'<parameter><name v="perpixel"/><paramValue>{function_graph(root, nodes)}</paramValue></parameter>'
        xml += filter_node(uid, uid * 10 + 1, 'pixelprocessor', params)
        xml += output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'RGBA'))
    return package('divisions', graph('divisions', 1, xml, outs))


def special_values_processor(uid, out_uid):
    """A 32F gray pixel processor of 0.5 with +inf at texel (16, 16), -inf at (48, 16) and NaN
    at (32, 48) of 64 x 64: 0.5 + e(A) - e(B) + (e(C) - e(C)), e(P) = exp(10^6 (1/128 - |pos - P|_1)),
    which is infinite at P's texel and 0 at every other."""
    F, F2 = 256, 512
    nodes = [(1, 'get_float2', F2, [], ('constantValueString', '$pos')),
             (2, 'const_float1', F, [], ('constantValueFloat1', 1e6)),
             (3, 'const_float1', F, [], ('constantValueFloat1', 1 / 128)),
             (4, 'const_float1', F, [], ('constantValueFloat1', 0.5))]
    uid_next = 10
    exps = []
    for centre in ['0.2578125 0.2578125', '0.7578125 0.2578125', '0.5078125 0.7578125']:
        c, d, a, s, w, m, e = range(uid_next, uid_next + 7)
        uid_next += 10
        nodes += [(c, 'const_float2', F2, [], ('constantValueFloat2', centre)),
                  (d, 'sub', F2, [('a', 1), ('b', c)], None),
                  (a, 'abs', F2, [('a', d)], None),
                  (s, 'dot', F, [('a', a), ('b', 70)], None),
                  (w, 'sub', F, [('a', 3), ('b', s)], None),
                  (m, 'mul', F, [('a', w), ('b', 2)], None),
                  (e, 'exp', F, [('a', m)], None)]
        exps.append(e)
    nodes.append((70, 'const_float2', F2, [], ('constantValueFloat2', '1 1')))
    nodes += [(80, 'add', F, [('a', 4), ('b', exps[0])], None),
              (81, 'sub', F, [('a', 80), ('b', exps[1])], None),
              (82, 'sub', F, [('a', exps[2]), ('b', exps[2])], None),
              (83, 'add', F, [('a', 81), ('b', 82)], None)]
    params = (pi('format', 3) + pb('colorswitch', 0)
              + f'<parameter><name v="perpixel"/><paramValue>{function_graph(83, nodes)}</paramValue></parameter>')
    return filter_node(uid, out_uid, 'pixelprocessor', params, comptype=2)


def special_values():
    """The image of special_values_processor into each spatial filter, gray 32F at 64 x 64, the
    maps they need besides (gradient, intensity) uniform 0.5."""
    xml = special_values_processor(1, 11) + uniform_node(2, 21, '0.5 0.5 0.5 1', comptype=2)
    cases = [('blur', 'blur', pf('intensity', 8), 'input1', None),
             ('sharpen', 'sharpen', pf('intensity', 1), 'input1', None),
             ('dirmotionblur', 'dirmotionblur', pf('intensity', 8) + pf('mblurangle', 0.125), 'input1', None),
             ('motionblur', 'motionblur', pf('intensity', 8), 'input1', 'inputgradient'),
             ('warp', 'warp', pf('intensity', 2), 'input1', 'inputgradient'),
             ('directionalwarp', 'directionalwarp', pf('intensity', 8), 'input1', 'inputintensity'),
             ('emboss', 'emboss', pf('intensity', 8), 'input1', 'inputgradient'),
             ('normal', 'normal', pf('intensity', 2), 'input1', None),
             ('transformation', 'transformation', pf4('matrix22', '0.8660254 -0.5 0.5 0.8660254'), 'input1', None),
             ('distance', 'distance', pf('distance', 4), 'mask', None)]
    outs = []
    for i, (name, kind, params, main, side) in enumerate(cases):
        uid = 100 + i
        links = [(main, 1, 11)] + ([(side, 2, 21)] if side else [])
        xml += filter_node(uid, uid * 10 + 1, kind, params + pbase('format', 'constantValueInt1', 3), links, comptype=2)
        xml += output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'L'))
    xml += output_bridge(999, 1, 11, 699)
    outs.append(('input', 699, 'L'))
    return package('special_values', graph('special_values', 1, xml, outs).replace('constantValueInt2 v="8 8"', 'constantValueInt2 v="6 6"'))


def sized(graph_xml, log2):
    return graph_xml.replace('constantValueInt2 v="8 8"', f'constantValueInt2 v="{log2} {log2}"')


def documented():
    """Small graphs whose pixels the documented formulas give (64 x 64 unless said)."""
    graphs = ''
    # Directional warp (intensity 40: 10 px along x) of a horizontal ramp by uniform maps.
    ramp = fxmap_node(1, 11, 21, [(2, 'paramset', pi('patterntype', 10))], [(21, 'paramset', 2, [])])
    xml = ramp + uniform_node(2, 21, '0.5 0.5 0.5 1', comptype=2) + uniform_node(3, 31, '1 1 1 1', comptype=2)
    outs = [('ramp', 600, 'L')]
    xml += output_bridge(900, 1, 11, 600)
    for i, (name, offset, map_) in enumerate([('offset_half', 0.5, 2), ('offset_minus_half', -0.5, 2), ('full', 0, 3)]):
        uid = 100 + i
        xml += filter_node(uid, uid * 10 + 1, 'directionalwarp', pf('intensity', 40) + pf('warpangle', 0) + pf('intensityoffset', offset),
                           [('input1', 1, 11), ('inputintensity', map_, map_ * 10 + 1)], comptype=2)
        xml += output_bridge(901 + i, uid, uid * 10 + 1, 601 + i)
        outs.append((name, 601 + i, 'L'))
    graphs += sized(graph('directional_warp', 1, xml, outs), 6)

    # Curve of v = 3 x - 1 (x = (column + 0.5) / 64) through (0.2, 0.1) and (0.8, 0.9), straight
    # (handles on the chord), with and without repeat; 32F.
    F, F2 = 256, 512
    nodes = [(1, 'get_float2', F2, [], ('constantValueString', '$pos')),
             (2, 'swizzle1', F, [('vector', 1)], ('constantValueInt1', 0)),
             (3, 'const_float1', F, [], ('constantValueFloat1', 3)),
             (4, 'mul', F, [('a', 2), ('b', 3)], None),
             (5, 'const_float1', F, [], ('constantValueFloat1', 1)),
             (6, 'sub', F, [('a', 4), ('b', 5)], None)]
    values = (pi('format', 3) + pb('colorswitch', 0)
              + f'<parameter><name v="perpixel"/><paramValue>{function_graph(6, nodes)}</paramValue></parameter>')
    xml = filter_node(1, 11, 'pixelprocessor', values, comptype=2)
    def cell(uid, position, left, right):
        return (f'<paramsArrayCell><uid v="{uid}"/><parameters>{p("position", "constantValueFloat2", position)}'
                f'{p("left", "constantValueFloat2", left)}{p("right", "constantValueFloat2", right)}</parameters></paramsArrayCell>')
    cells = cell(501, '0.2 0.1', '0.0 -0.1666667', '0.4 0.3666667') + cell(502, '0.8 0.9', '0.6 0.6333333', '1.0 1.1666667')
    outs = []
    for i, (name, repeat) in enumerate([('clamped', 0), ('repeat', 1)]):
        uid = 100 + i
        node = filter_node(uid, uid * 10 + 1, 'curve', pb('addressingrepeat', repeat) + pbase('format', 'constantValueInt1', 3),
                           [('input1', 1, 11)], comptype=2)
        node = node.replace('</parameters></compFilter>',
                            f'</parameters><paramsArrays><paramsArray><name v="curveluminance"/><uid v="{uid}5"/>'
                            f'<paramsArrayCells>{cells}</paramsArrayCells></paramsArray></paramsArrays></compFilter>')
        xml += node + output_bridge(900 + i, uid, uid * 10 + 1, 600 + i)
        outs.append((name, 600 + i, 'L'))
    graphs += sized(graph('curve_repeat', 2, xml, outs), 6)

    # An Iterate of 2^20 squares of 2^-20 each (Add Sub) at 4 x 4, 32F: the record holds 2^20 - 1.
    datas = [(1, 'paramset', pi('patterntype', 2) + pf('opacity', '9.5367431640625e-07')),
             (2, 'addnode', pi('numberadded', 1 << 20))]
    nodes_ = [(11, 'paramset', 1, []), (12, 'addnode', 2, [('output1', 11)])]
    xml = fxmap_node(1, 11, 12, datas, nodes_, params=pbase('format', 'constantValueInt1', 3))
    xml += output_bridge(900, 1, 11, 600)
    graphs += sized(graph('iterate_limit', 3, xml, [('squares', 600, 'L')]), 2)
    return package('documented', graphs)

out = os.path.dirname(os.path.abspath(__file__))
for name, write in [('fxmap_seeds', fxmap_seeds), ('fxmap_blending', fxmap_blending), ('blend_switch', blend_switch),
                    ('../text_position', text_position), ('gradient_midpoints', gradient_midpoints),
                    ('divisions', divisions), ('special_values', special_values),
                    ('documented', documented)]:
    with open(os.path.join(out, name + '.qlm'), 'w') as file:
        file.write(write())
