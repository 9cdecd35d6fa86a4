// Lays out graphs of lumard-layered's JSON format with dagre (npm) and
// prints frames and routes as JSON lines. Reads a JSON list of graphs on
// standard input. NODE_PATH must reach the dagre package.
const dagre = require("dagre");
const input = JSON.parse(require("fs").readFileSync(0, "utf8"));
const out = [];
for (const graph of input) {
  const o = graph.options || {};
  const g = new dagre.graphlib.Graph({ multigraph: true, compound: true });
  const rankdir = { topToBottom: "TB", bottomToTop: "BT", leftToRight: "LR", rightToLeft: "RL" }[o.direction || "topToBottom"];
  const margin = o.margin === undefined ? 8 : o.margin;
  g.setGraph({ rankdir, nodesep: o.nodeSeparation ?? 50, edgesep: o.edgeSeparation ?? 20,
               ranksep: o.rankSeparation ?? 50, marginx: margin, marginy: margin });
  g.setDefaultEdgeLabel(() => ({}));
  graph.nodes.forEach((n, i) => g.setNode(String(i), { width: n.width || 0, height: n.height || 0 }));
  graph.nodes.forEach((n, i) => { if (n.parent !== undefined && n.parent !== null) g.setParent(String(i), String(n.parent)); });
  graph.edges.forEach((e, i) => {
    const [lw, lh] = e.labelSize || [0, 0];
    g.setEdge(String(e.from), String(e.to), { minlen: e.minLength ?? 1, weight: e.weight ?? 1, width: lw, height: lh,
                                              labelpos: "c" }, "e" + i);
  });
  const started = process.hrtime.bigint();
  dagre.layout(g);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  const frames = graph.nodes.map((_, i) => { const n = g.node(String(i)); return [n.x - n.width / 2, n.y - n.height / 2, n.width, n.height]; });
  const edges = graph.edges.map((e, i) => {
    const l = g.edge(String(e.from), String(e.to), "e" + i);
    return { points: l.points.map(p => [p.x, p.y]), label: l.x === undefined ? null : [l.x, l.y] };
  });
  out.push({ frames, edges, size: [g.graph().width, g.graph().height], ms });
}
process.stdout.write(JSON.stringify(out));
