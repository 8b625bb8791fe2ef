#!/usr/bin/env python3
"""Writes the images and the package of this folder (run it here after an edit)."""
import struct
import zlib


def png(path, rgb, size=2):
    raw = b''.join(b'\x00' + bytes(rgb) * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


folder = 'mdl/sets/resources/'
# A sequence of frames 3 and 12 (leading zeros, a gap), a tile set, and both at once.
png(folder + 'flip.03.png', (64, 0, 0))
png(folder + 'flip.12.png', (0, 128, 0))
png(folder + 'stone.1001.png', (16, 32, 48))
png(folder + 'stone.1002.png', (96, 112, 128))
png(folder + 'tiled_resource.00.1001.png', (8, 8, 8))
png(folder + 'tiled_resource.00.1002.png', (24, 24, 24))
png(folder + 'tiled_resource.01.1001.png', (200, 200, 200))

graphs = ['first_frame', 'named_frame', 'frame_bounds', 'missing_frame', 'tiles_across', 'tiled_sequence']
nodes = []
for uid, graph in enumerate(graphs, start=100):
    nodes.append(f'''  <mdl_graph>
   <identifier v="{graph}"/>
   <uid v="{uid}"/>
   <nodes>
    <mdl_node>
     <uid v="1"/>
     <mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path v="mdl::sets::frames::{graph}"/><mdl_operands></mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation>
    </mdl_node>
   </nodes>
   <outputs><mdl_output><nodeuid v="1"/></mdl_output></outputs>
   <mdl_graph_implementation><custom_mdl_graph_implementation><graph_definition_id v="mdl_material"/></custom_mdl_graph_implementation></mdl_graph_implementation>
  </mdl_graph>''')
with open('sequences.qlm', 'w') as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<package>\n <identifier v="sequences"/>\n'
              ' <formatVersion v="1.1.0.202501"/>\n <updaterVersion v="1.1.0.202501"/>\n'
              ' <fileUID v="{mdl-sequences}"/>\n <versionUID v="1"/>\n <dependencies/>\n <content>\n' +
              '\n'.join(nodes) + '\n </content>\n</package>\n')
