#!/usr/bin/env python3
"""Writes the packages of this folder (run it here after editing; see README.md)."""

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<package>
 <identifier v="{name}"/>
 <formatVersion v="1.1.0.202501"/>
 <updaterVersion v="1.1.0.202501"/>
 <fileUID v="{{mdl-resources-{name}}}"/>
 <versionUID v="1"/>
 <dependencies/>
 <content>
"""
FOOTER = """ </content>
</package>
"""
META = '<mdl_operand_meta_data><accept_connection v="1"/></mdl_operand_meta_data>'


def operand(name, type_, value):
    return f'<mdloperandvalue><name v="{name}"/><type v="mdl::{type_}"/><value v="{value}"/>{META}</mdloperandvalue>'


def node(uid, implementation, links=()):
    connections = ''
    if links:
        connections = '<connections>' + ''.join(
            f'<connection><identifier v="{i}"/><connRef v="{s}"/></connection>' for i, s in links) + '</connections>'
    return (f'    <mdl_node>\n     <uid v="{uid}"/>{connections}\n'
            f'     <mdl_node_implementation>{implementation}</mdl_node_implementation>\n    </mdl_node>\n')


def constant(name, type_, value, exposed=False):
    return (f'<mdl_node_implementation_constant><mdl_operands>{operand(name, type_, value)}</mdl_operands>'
            f'<is_exposed v="{1 if exposed else 0}"/><type_modifier v="0"/></mdl_node_implementation_constant>')


def instance(path, operands):
    return (f'<mdl_node_implementation_mdl_instance><mdl_path v="{path}"/><mdl_operands>'
            + ''.join(operand(*o) for o in operands) + '</mdl_operands></mdl_node_implementation_mdl_instance>')


DOT = '<mdl_node_implementation_passthrough/>'


def texture_call(url, gamma=0):
    return instance('mdl::texture_2d(string,::tex::gamma_mode,string)',
                    [('name', 'string', url), ('gamma', 'tex::gamma_mode', gamma), ('selector', 'string', '')])


def profile_call(url):
    return instance('mdl::light_profile(string)', [('name', 'string', url)])


def measurement_call(url):
    return instance('mdl::bsdf_measurement(string)', [('name', 'string', url)])


def textured(map_=''):
    return instance('mdl::resourced::textured', [('map', 'texture_2d', map_), ('fallback', 'color', '0.5;0.5;0.5')])


def lit(profile='', measurement=''):
    return instance('mdl::resourced::lit', [('profile', 'light_profile', profile),
                                            ('measurement', 'bsdf_measurement', measurement),
                                            ('intensity', 'color', '1;1;1')])


def resourced(map_='', profile='', measurement=''):
    return instance('mdl::resourced::resourced', [('map', 'texture_2d', map_), ('profile', 'light_profile', profile),
                                                  ('measurement', 'bsdf_measurement', measurement)])


def graph_instance(url, operands):
    return (f'<mdl_node_implementation_mdl_graph_instance><path v="{url}"/><mdl_operands>'
            + ''.join(operand(*o) for o in operands) + '</mdl_operands></mdl_node_implementation_mdl_graph_instance>')


def graph(identifier, uid, nodes, root=99, inputs=()):
    text = f'  <mdl_graph>\n   <identifier v="{identifier}"/>\n   <uid v="{uid}"/>\n   <nodes>\n'
    text += ''.join(nodes) + '   </nodes>\n'
    if inputs:
        text += '   <inputs>' + ''.join(f'<mdl_input><nodeuid v="{u}"/><identifier v="{i}"/></mdl_input>'
                                       for u, i in inputs) + '</inputs>\n'
    text += f'   <outputs><mdl_output><nodeuid v="{root}"/></mdl_output></outputs>\n'
    text += ('   <mdl_graph_implementation><custom_mdl_graph_implementation><graph_definition_id v="mdl_material"/>'
             '</custom_mdl_graph_implementation></mdl_graph_implementation>\n  </mdl_graph>\n')
    return text


def resource(identifier, uid, type_, path, fmt, colour_space=None):
    space = f'<colorSpace v="{colour_space}"/>' if colour_space else ''
    return (f'  <resource><identifier v="{identifier}"/><uid v="{uid}"/><type v="{type_}"/>{space}'
            f'<format v="{fmt}"/><filepath v="{path}"/></resource>\n')


def write(name, body):
    with open(f'{name}.qlm', 'w', encoding='utf-8') as out:
        out.write(HEADER.format(name=name) + body + FOOTER)


textured_body = (
    resource('corners', 10, 'bitmap', 'maps/corners.png', 'png', 'sRGB')
    + resource('sky', 11, 'bitmap', 'maps/sky.exr', 'exr', 'Linear')
    + resource('grid', 12, 'bitmap', 'maps/grid.$(udim).png', 'png')
    + resource('spot', 13, 'lightprofile', 'maps/spot.ies', 'ies')
    + resource('satin', 14, 'bsdfmeasurement', 'maps/satin.mbsdf', 'mbsdf')
    + resource('crossing_rows', 15, 'bitmap', 'maps/rle15-packets-cross-rows.tga', 'tga')
    + resource('long_comment', 16, 'bitmap', 'maps/comment-line-256-bytes.hdr', 'hdr')
    + resource('grey_palette', 17, 'bitmap', 'maps/grey-palette-ramp-trns.png', 'png')
    + resource('corners_bmp', 18, 'bitmap', 'maps/corners-v5.bmp', 'bmp')
    + graph('targa_rows', 260, [node(99, textured('pkg:///crossing_rows'))])
    + graph('radiance_comment', 265, [node(99, textured('pkg:///long_comment'))])
    + graph('grey_palette_map', 270, [node(99, textured('pkg:///grey_palette'))])
    + graph('bmp_v5_map', 275, [node(99, textured('pkg:///corners_bmp'))])
    + graph('texture_constant', 100, [node(1, constant('map', 'texture_2d', 'pkg:///corners', exposed=True)),
                                      node(99, textured(), [('map', 1)])], inputs=[(1, 'map')])
    + graph('texture_call', 110, [node(1, texture_call('pkg:///corners', 2)), node(99, textured(), [('map', 1)])])
    + graph('texture_operand', 120, [node(99, textured('pkg:///sky'))])
    + graph('file_texture', 140, [node(1, constant('map', 'texture_2d', 'maps/corners.png')),
                                  node(99, textured(), [('map', 1)])])
    + graph('lit_constants', 150, [node(1, constant('profile', 'light_profile', 'pkg:///spot', exposed=True)),
                                   node(2, constant('measurement', 'bsdf_measurement', 'pkg:///satin', exposed=True)),
                                   node(99, lit(), [('profile', 1), ('measurement', 2)])],
            inputs=[(1, 'profile'), (2, 'measurement')])
    + graph('lit_calls', 160, [node(1, profile_call('pkg:///spot')), node(2, measurement_call('pkg:///satin')),
                               node(99, lit(), [('profile', 1), ('measurement', 2)])])
    + graph('resourced', 170, [node(1, constant('map', 'texture_2d', 'pkg:///corners', exposed=True)),
                               node(2, constant('profile', 'light_profile', 'pkg:///spot', exposed=True)),
                               node(3, constant('measurement', 'bsdf_measurement', 'pkg:///satin', exposed=True)),
                               node(99, resourced(), [('map', 1), ('profile', 2), ('measurement', 3)])],
            inputs=[(1, 'map'), (2, 'profile'), (3, 'measurement')])
    + graph('linked_name', 190, [node(1, constant('file', 'string', 'pkg:///corners')), node(2, DOT, [('input', 1)]),
                                 node(3, texture_call('', 2), [('name', 2)]), node(99, textured(), [('map', 3)])])
    + graph('empty_reference', 180, [node(1, constant('map', 'texture_2d', '')), node(99, textured(), [('map', 1)])])
)
write('textured', textured_body)

broken_body = (
    resource('lamp', 10, 'lightprofile', 'maps/spot.ies', 'ies')
    + resource('lost', 11, 'bitmap', 'maps/lost.png', 'png')
    + resource('truncated', 12, 'bitmap', 'hostile/truncated.png', 'png')
    + resource('liar', 13, 'bitmap', 'hostile/liar.png', 'png')
    + resource('damaged_profile', 14, 'lightprofile', 'hostile/damaged.ies', 'ies')
    + resource('damaged_measurement', 15, 'bsdfmeasurement', 'hostile/damaged.mbsdf', 'mbsdf')
    + resource('corners', 16, 'bitmap', 'maps/corners.png', 'png', 'sRGB')
    + resource('grid', 17, 'bitmap', 'maps/grid.$(udim).png', 'png')
    + resource('packed', 18, 'bitmap', 'hostile/packed.psd', 'psd')
    + resource('bomb', 19, 'bitmap', 'hostile/bomb.exr', 'exr')
    + resource('bad_deflate', 20, 'bitmap', 'hostile/invalid-deflate-code.png', 'png')
    + resource('cut_jpeg', 21, 'bitmap', 'hostile/cut-scan-declares-16384.jpg', 'jpg')
    + resource('cut_dds', 22, 'bitmap', 'hostile/cut.dds', 'dds')
    + graph('invalid_deflate', 260, [node(99, textured('pkg:///bad_deflate'))])
    + graph('cut_jpeg_map', 265, [node(99, textured('pkg:///cut_jpeg'))])
    + graph('cut_dds_map', 270, [node(99, textured('pkg:///cut_dds'))])
    + graph('udim', 130, [node(1, constant('map', 'texture_2d', 'pkg:///grid')), node(99, textured(), [('map', 1)])])
    + graph('missing_file', 200, [node(1, constant('map', 'texture_2d', 'maps/lost.png')),
                                  node(99, textured(), [('map', 1)])])
    + graph('missing_resource_file', 205, [node(1, constant('map', 'texture_2d', 'pkg:///lost')),
                                           node(99, textured(), [('map', 1)])])
    + graph('wrong_kind', 210, [node(1, texture_call('pkg:///lamp')), node(99, textured(), [('map', 1)])])
    + graph('no_resource', 215, [node(99, lit('pkg:///nothing'))])
    + graph('truncated_png', 220, [node(1, constant('map', 'texture_2d', 'pkg:///truncated')),
                                   node(99, textured(), [('map', 1)])])
    + graph('lying_png', 225, [node(99, textured('pkg:///liar'))])
    + graph('packed_psd', 226, [node(99, textured('pkg:///packed'))])
    + graph('exr_bomb', 227, [node(99, textured('pkg:///bomb'))])
    + graph('damaged_ies', 230, [node(1, profile_call('pkg:///damaged_profile')), node(99, lit(), [('profile', 1)])])
    + graph('linked_lost_name', 240, [node(1, constant('file', 'string', 'pkg:///lost')), node(2, DOT, [('input', 1)]),
                                 node(3, texture_call('', 2), [('name', 2)]), node(99, textured(), [('map', 3)])])
    + graph('computed_name', 245, [node(1, instance('mdl::resourced::map_name()', [])),
                                   node(3, texture_call('', 2), [('name', 1)]), node(99, textured(), [('map', 3)])])
    + graph('named_map', 250, [node(1, constant('file', 'string', 'pkg:///corners', exposed=True)),
                               node(3, texture_call('', 2), [('name', 1)]), node(99, textured(), [('map', 3)])],
            inputs=[(1, 'file')])
    + graph('pushed_lost_name', 255, [node(1, graph_instance('pkg:///named_map', [('file', 'string', 'pkg:///lost')]))],
            root=1)
    + graph('damaged_mbsdf', 235, [node(1, constant('measurement', 'bsdf_measurement', 'pkg:///damaged_measurement')),
                                   node(99, lit(), [('measurement', 1)])])
)
write('broken', broken_body)

# One 8-bit grey through every road a texture takes, under each declared colour space.
spaces = [('srgb', 'sRGB'), ('linear', 'Linear'), ('plain', None)]
colour_spaces_body = ''.join(resource(f'grey_{name}', 10 + i, 'bitmap', 'maps/grey128.png', 'png', space)
                             for i, (name, space) in enumerate(spaces))
for i, (name, _) in enumerate(spaces):
    url = f'pkg:///grey_{name}'
    colour_spaces_body += (
        graph(f'call_{name}', 100 + i, [node(1, texture_call(url)), node(99, textured(), [('map', 1)])])
        + graph(f'exposed_{name}', 110 + i, [node(1, constant('map', 'texture_2d', url, exposed=True)),
                                            node(99, textured(), [('map', 1)])], inputs=[(1, 'map')])
        + graph(f'operand_{name}', 120 + i, [node(99, textured(url))])
        + graph(f'name_{name}', 130 + i, [node(1, constant('file', 'string', url)), node(2, DOT, [('input', 1)]),
                                         node(3, texture_call(''), [('name', 2)]), node(99, textured(), [('map', 3)])]))
colour_spaces_body += (
    graph('call_stated', 140, [node(1, texture_call('pkg:///grey_srgb', 1)), node(99, textured(), [('map', 1)])])
    + graph('file_path', 150, [node(1, constant('map', 'texture_2d', 'maps/grey128.png')),
                               node(99, textured(), [('map', 1)])])
)
write('colour_spaces', colour_spaces_body)
