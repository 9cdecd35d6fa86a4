#include "LayoutChecks.h"

namespace lumard::diagramcheck {

const std::vector<OpenPair> &openPairs() {
  // The (kind, invariant) pairs still violated on the CI seed (1, 300 per
  // kind), each with its count there: the check fails on any count above
  // its row and on any violation of a pair not listed. Lower a count, or
  // drop its row, as a layout is mended.
  // The ER lines-through-text row rose by one when wide graph diagrams
  // began wrapping into rows a page shows legibly (texts too small:
  // flowchart 64 -> 57, class 44 -> 36, state 65 -> 56, ER 82 -> 64,
  // requirement 55 -> 30, agentflow 58 -> 51): an ER diagram whose
  // unconnected groups now stand in rows routes its lines anew, and one
  // passes through a label beside it.
  // The timeline and event-model rows rose when the generators began
  // writing long section names and flows to later frames: faults those
  // forms still show. The agentflow
  // heads covered rose by four when lines into a stadium began ending on
  // its round end rather than at its box's corner beyond it (75 ends that
  // stood off the outline now touch it): an open head meeting the curve at
  // a slant tucks an arm under it. The flowchart heads covered rose by two
  // when lines into a cylinder's lid or base began ending on its curve
  // rather than on the box round it (flowchart ends away 106 -> 41,
  // agentflow 113 -> 48, block 99 -> 2): a head meeting the lid near its
  // rim at a slant lays an arm under the outline. The block ends away
  // rose by four when ways round began keeping a lane from lines within
  // 3 pt of them (block edges together fell by 96, architecture's by
  // 157): in four grids of a hundred links and more, ways that took
  // other lanes end beside others on crowded sides. The label-away rows rose when the check began
  // asking that a link's label stand nearer its own line than any other
  // (flowchart 28 -> 56, class 28 -> 38, state 22 -> 42, ER 21 -> 27, C4
  // 9 -> 28, block 24 -> 79, use case 16 -> 79, swimlane 7 -> 14, agentflow
  // 38 -> 70): labels a reader takes for another line's. The quadrant row
  // came with the check that a point's name stands beside its own dot and
  // no other dot nearer: names listed "Unnamed for want of room" in
  // crowds, and names under their dot with another dot nearer; so did the
  // Wardley row, for component names away from their circles. (A crowd's
  // names now fill columns beside it whose leaders do not cross, started
  // higher or farther out where a text walls them in: 270 -> 96; those
  // still walled in, or beside their dot with another nearer, take leaders
  // that bend round the texts, and a name is read by its own lines only,
  // not a neighbour's drawn under it: 96 -> 16.) The
  // generators then began writing forms real diagrams hold and they had
  // never written (class two-way and lollipop relations, state regions, C4
  // directed relations and component, dynamic and deployment views, block
  // gaps and arrows, architecture group edges, sequence create and destroy,
  // Gantt markers): class edges together 118 -> 167, state 196 -> 221, C4
  // 446 -> 481, block lines through text 0 -> 41 (block arrows' texts), and
  // sequence lines through nodes 0 -> 13 (a destroyed participant's last
  // message, whose lifeline the reading joined to it: mended), among
  // smaller moves. The XY row came with the check that a
  // data label stands level with its own bar: labels centred over two
  // bars side by side, nearer the other. The Venn row came with the check
  // that a union's name stands inside the overlap of its sets, and the
  // generator's five to seven sets: circles cannot make every pair of six
  // sets overlap, and a union whose sets do not meet stands elsewhere.
  // The heads-meet rows rose when a head began to be read as the line's
  // whose end lies nearest it, not the first line passing near it (ends
  // away fell by 63: event model 39 -> 0, flowchart 17 -> 13, agentflow
  // 19 -> 15, requirement 11 -> 7, use case 4 -> 0, and fewer elsewhere):
  // two heads of two lines meeting had read as one line's mark (flowchart
  // 8 -> 10, requirement 14 -> 16, agentflow 6 -> 10, Wardley 28 -> 35).
  // The architecture edges-together row rose by one when a name set
  // under a service's icon began to read as that service, so that a line
  // ending at the name's foot ends at the service (ends away 40 -> 9):
  // such lines outside groups had read as no edge at all, and the runs
  // along them were unseen (62 -> 75 on the same layout); the ends now
  // on the icon box or just under the name's ink bring it to 63. The same
  // reading of an actor's name as the actor's took the use case label-away
  // row off (a line leaving from under the name had read as no line, its
  // label as far from every line) and raised edges together 29 -> 30 (that
  // line's run beside another is now seen).
  // Wide ranks down the page wrapped into rows also where each box hangs
  // under a box of its own (text too small fell by 69: flowchart 57 -> 50,
  // class 35 -> 25, state 56 -> 49, ER 62 -> 55, requirement 30 -> 15,
  // agentflow 51 -> 41) moved lines of other drawings: state edges
  // together 28 -> 29, one requirement pair running 9 pt together, and one
  // swimlane down the page whose lanes widen it 25 pt past the legible
  // width (62 -> 63).
  // Swimlane bands down the page pack their nodes as far as it takes to
  // stand within the legible width, and the layout measures itself with
  // its bands (text too small 63 -> 43): a lane's nodes had kept the
  // spread of the whole graph, three lanes three times its width, up to
  // 6,000 pt. The lines of the densest of them run closer in the narrower
  // bands (edges together 12 -> 27, in three diagrams that were too
  // small to read, 40 nodes and 40 links in 1,700 pt).
  // Block ways round took lanes of their own in the ring round the grid,
  // as many as there are ways round, and a link label widened only the
  // gap it stands in, also between the composites round its blocks, the
  // whole drawing measured against the width a page shows its text
  // legibly at (block edges together 31 -> 4, labels away 28 -> 11). A
  // block link label with no place by its own line alone tries wider
  // wraps, fewer lines along a leg across (labels away 11 -> 9). One that
  // has no place but over another link's line stands through its own text
  // there, not with its line grazing the paper's margin (labels away
  // 9 -> 5). Past the legible width, only the block gaps ways round run
  // down keep the lanes' width, each as many lanes as run down it side
  // by side (text too small 5 -> 1, edges together 4 -> 2). A block end
  // whose end leg a straight line into the same block would converge on
  // is taken as an end near another (edges together 2 -> 1). Block ways
  // kept apart have a line more beside each block than the gaps' lanes,
  // so in a gap widened for a label a way a straight link's head turns
  // off its lane takes another, not one a way runs on (edges together
  // 1 -> 0). A block label on one line, on a short line whose heads leave
  // less room than it takes, tries two lines as well (labels away 2 -> 1).
  // A block way round keeps off the place above a short straight line
  // where that line's label stands when its gap stays narrow (labels away
  // 1 -> 0).
  // C4 ways round took four lanes beside each side of a box and shunned
  // one another's lines as block ways do (a stretch along another line
  // costing ten times its length, not twice): C4 edges together 5 -> 0,
  // labels away 7 -> 6; its text-too-small row lowered to the 4 the
  // layout already drew before this change. A label whose one word is
  // wider than the wrap, broken anyhow, breaks narrower where that stands
  // it by its own line: C4 labels away 6 -> 1. A quadrant title that
  // hides a dot wherever it stands in its quadrant heads it from outside
  // the square: quadrant labels away 16 -> 13; and where a crowd's names
  // still go unnamed, walled in by titles beside it, the chart is laid
  // out again with every title heading its quadrant from outside: 13 -> 0.
  // Class, state and requirement placements that stand wider than a page
  // shows legibly only for their straight long lines give those up where
  // that brings them within it (text too small: class 25 -> 17, state
  // 49 -> 47, requirement 15 -> 13; the requirement pair of lines together
  // gone, by lines laid out anew). A narrower try that packing stands
  // within its slack of the width fits, as packing itself judges it (such
  // tries had all failed, and the straight drawing was kept): text too
  // small class 17 -> 7, state 47 -> 26, requirement 13 -> 0, agentflow
  // 41 -> 40, flowchart 51 -> 50. Use case takes the legible width as the
  // other layered kinds do: text too small 90 -> 59. The drawings that
  // became legible run some lines closer: edges together class 11 -> 18,
  // requirement 0 -> 4, state 29 -> 31, use case 25 -> 29; state heads
  // meet 2 -> 3, labels away 1 -> 2 and one head covered.
  // Flowcharts and agent flows pack as those kinds do (text too small:
  // flowchart 50 -> 31, agentflow 40 -> 0), and two long lanes squeezed
  // side by side no longer sway at every rank, each straightened while the
  // other still stood bent (edges together: flowchart 11 -> 10, class
  // 18 -> 15, requirement 4 -> 3).
  // Flowcharts and swimlanes laid sideways that stand wider than a page
  // shows legibly wrap their labels narrower where that brings them
  // within it (text too small: flowchart 31 -> 14, swimlane 43 -> 20;
  // heads meet: flowchart 3 -> 2, swimlane 7 -> 6; swimlane edges together
  // 22 -> 20). In one swimlane drawing now legible, laid out anew, a label
  // stands 87 pt from its line (labels away 8 -> 9): its texts, all too
  // small to read before, are worth the one label. State and class
  // diagrams laid sideways do the same (text too small: state 26 -> 14,
  // class 7 -> 6; state lines through text 2 -> 1, edges together
  // 31 -> 28). So do entity relationship diagrams (text too small
  // 55 -> 52); in one of them now legible a label stands by the crossing
  // of its line and another, 4 pt from its own and 1 pt from the other
  // (labels away 1 -> 2): its tables read at last, worth the one label
  // (on seed 2 text too small 53 -> 43 and labels away 2 -> 1).
  // ER and use case drawings down the page pack their long lines as the
  // other layered kinds do (text too small: ER 52 -> 14, use case 59 -> 0).
  // Their texts, all too small to read before, are worth the lines that
  // now run closer in the squeezed lanes, an actor's bundles and a
  // table's side among them (edges together: ER 4 -> 20, use case
  // 30 -> 49), and one use case line that now crosses a system's name.
  // A stick figure's line that runs down past its name beside the figure
  // goes round the name on that side: lanes squeezed under the figure had
  // sent two lines round opposite sides and back in under the name along
  // one depth (use case edges together 49 -> 44). Stems of lines leaving
  // one side and turning one way nest, the one passing another's end
  // reaching past that end's stem (ER edges together 20 -> 17). A long
  // line's curve that would cross another's straight leg through a rank at
  // a shallow slant runs straight through that rank beside it (edges
  // together: use case 32 -> 25, class 14 -> 12, agentflow 20 -> 19).
  // An actor's ways round its name go down clear of other lines passing
  // the figure (use case edges together 25 -> 22); where an outer way
  // cannot turn in under the name lower than an inner one, the inner one
  // turns in higher (22 -> 21).
  // Ranks laid side by side whose columns stand wider than the legible
  // width move boxes with room to ranks they widen least (text too small:
  // flowchart 13 -> 10, swimlane 20 -> 15, state 15 -> 13, class 5 -> 3,
  // ER 12 -> 6; swimlane heads meet 5 -> 3, ER edges together 12 -> 11).
  // The drawings laid out anew (legible now with less wrapping, or
  // narrower, their texts shown larger) run some lines closer: edges
  // together flowchart 9 -> 10, class 9 -> 10, state 14 -> 16, swimlane
  // 5 -> 8; class heads
  // meet 2 -> 3, swimlane labels away 7 -> 8, and one state line through
  // a label. On seed 2 the same kinds fall by 11 all told (text too small
  // 71 -> 61, edges together 91 -> 91).
  // The C4 text-too-small row came off when the reading of a grid's forced
  // width began counting a queue's caps beside its name, as the layout
  // draws them: four grids it had read as wider than their source asks are
  // as wide as it, with room between their boxes for the labels.
  // A drawing down the page that every wrap of its ranks left a point or
  // two wider than the legible width, its packing closing in from above,
  // is packed closely at the most rows tried (text too small: flowchart
  // 14 -> 13, class 6 -> 5, ER 14 -> 12): the ER row of edges together
  // rose by one for one of those drawings, where two lines run 16 pt side
  // by side, worth its texts, all too small to read before.
  // Architecture parts set in rows measure a row from its leftmost node:
  // a part grows either way from its first node, and one grown left had
  // left the row's loose services beside it (text too small 5 -> 1).
  // A graph laid sideways that no narrower wrap of its labels brings
  // within the legible width keeps the narrowest wrap where it stands
  // narrower than the first (text too small: flowchart 10 -> 7, swimlane
  // 15 -> 7; flowchart edges together 10 -> 7, swimlane heads meet 3 -> 2).
  // The swimlane row of edges together rose 8 -> 10: of the drawings laid
  // out anew, one dense one still too wide bundles four lines down one gap
  // where it had two, and two now legible run a pair of lines side by side;
  // worth the texts of eight drawings, too small to read before. On seed 2
  // these kinds fall by 16 all told (text too small 24 -> 8).
  // A swimlane label with no room on its line, where a twin's label holds
  // it, stands just beside its own line clear of every other (labels away
  // 8 -> 6; on seed 2, 9 -> 8); twins' labels try beside their own lines
  // first, each on its side (6 -> 5; on seed 2, 8 -> 6).
  // Swimlane legs across a gap keep off the lines of legs laid in other
  // gaps, and a chain of legs side by side no longer joins two gaps into
  // one crowd with no room in common, whose legs all stopped on one line
  // at their rooms' edge (swimlane edges together 10 -> 4).
  // A flat leg at a side too narrow for its lines to turn out apart comes
  // in over the node's flank, square to it at a height of its own (edges
  // together: agentflow 15 -> 7, state 16 -> 13, class 10 -> 8, flowchart
  // 9 -> 6; agentflow ends away 2 -> 1).
  // State, class and ER drawings laid sideways keep their narrowest wrap
  // likewise (text too small: state 13 -> 9, class 3 -> 2, ER 6 -> 3;
  // state edges together 13 -> 11).
  // A leg across a gap whose drop from its start stands where another's
  // drop on to its end does keeps its track above that one's even when the
  // other was given the top track: a track goes in above it (edges
  // together: agentflow 5 -> 4, flowchart 5 -> 4, state 11 -> 10, use case
  // 11 -> 9).
  // Lanes across the page fit their ranks to the legible width less their
  // titles' room, which they had left out (text too small 7 -> 5, edges
  // together 4 -> 3). The swimlane row of labels away rose 5 -> 6: one
  // drawing laid out anew sets twin lines with a label seven lines tall at
  // the foot of its band, with room for neither label beside them; worth
  // two drawings' texts, too small to read before. Seed 2 is unchanged.
  // A flowchart end spread along its node's side takes its level leg along
  // to the leg's turn, rather than a stem squared back onto the old leg,
  // along the line still leaving the end's old place (flowchart edges
  // together 4 -> 3).
  // A swimlane node whose side across the flow is too short to hold its
  // ends a head apart grows along that side (swimlane heads meet 2 -> 0;
  // on seed 2, 5 -> 0).
  // A swimlane leg across that would drop a line onto the line another
  // leaves its node by, above that one's leg across, moves past it (edges
  // together 3 -> 2; on seed 2, 5 -> 3); where neither may move past the
  // other, two legs ending on one node trade their ends there (3 -> 2 -> 1).
  // A state composite down the page that no line crosses is laid out alone
  // and stands as one box, which a rank too wide for the page wraps into a
  // row (state text too small 9 -> 7; seed 2: text too small 16 -> 13,
  // heads meet 2 -> 1).
  // Sideways cycles broken out of their written order are judged by their
  // ranking in full, cluster borders and every rank's widest box with it,
  // where a chain's own boxes had told too little; flowcharts and swimlanes
  // first wrap their labels narrower in the written order and reorder
  // only where no wrap fits (text too small: flowchart 5 -> 3, swimlane
  // 4 -> 2; seed 2: flowchart 6 -> 2, nothing else moved).
  // A swimlane label takes the first place on its line that its own line
  // passes nearer than any other's, before one where another's passes
  // nearer (labels away 6 -> 5; seed 2 unchanged).
  // Labelled swimlane twins whose labels find no place beside their own
  // lines are laid again with their ends spread to hold the labels, where
  // that places more and widens nothing (labels away 5 -> 3).
  // A leg crossing a rank keeps off the labels of the loops beside a node
  // there, as off other labels, where its curve had cut a corner across
  // one (state labels away 1 -> 0).
  // A state drawing laid sideways too wide for the page tries its
  // composites that no line crosses laid out alone, each in one column,
  // and the narrower stands (state text too small 7 -> 6; seed 2: 13 ->
  // 10, edges together 8 -> 5).
  // A swimlane loop's label long along its node's side slides along it,
  // still spanning the loop's ends, off a line passing by one end of it
  // (swimlane labels away 3 -> 2; seeds 2 and 3 unchanged).
  // A spread end takes along the short drop its line reached at a slant,
  // where that ground is clear, rather than leave it where a neighbour's
  // end, spread the other way, now leaves (class edges together 5 -> 2;
  // seed 2: ER edges together 7 -> 6).
  // Of the ends crowding a side, the one whose line heads most steeply
  // beyond a corner turns round it, rather than the first of those reaching
  // equally far past it (ER edges together 2 -> 1).
  // A swimlane way round shuns a kept elbow's leg as near beside it as the
  // elbows' tracks read as one line (4 pt), not only one within 3 pt
  // (swimlane edges together 2 -> 1; seed 2: 3 -> 2; seed 3: 3 -> 4).
  // Class, ER and requirement lines turn square where a rounded turn would
  // close on a neighbouring track, and no turn squares onto a leg through
  // its corner (edges together: class 2 -> 1, use case 3 -> 2).
  // A swimlane way round passes through its ports, as an elbow does, and
  // takes none where another line ends; a leg across left on the line of
  // a leg out of a flank moves off it (swimlane arrowhead covered 1 -> 0,
  // edges together 1 -> 0; seed 2: edges together 2 -> 1; seed 3: edges
  // together 4 -> 2, edge end away 1 -> 0).
  // Ends round the rim of a round or slanted node with loops stand apart
  // along it, the loops' in their legs' order and other lines' beside them
  // (heads meet: flowchart 1 -> 0, agentflow 2 -> 0; seed 2: agentflow
  // 3 -> 0).
  // A line's end with a marker on a side another box faces closer than
  // the marker's stem and breadth turns round the corner its line comes
  // from beyond: two close tables in one rank had taken crow's feet on
  // their facing sides, meeting in the gap (ER edges together 2 -> 1,
  // heads meet 1 -> 0; seed 2 unchanged).
  // A curve bending by a point, not through it, turns square there where
  // it would sag along another line's leg at a shallow slant, unless the
  // bend stands on another line (edges together: flowchart 2 -> 1, state
  // 2 -> 1, use case 2 -> 1; seeds 2 and 3 unchanged).
  // A swimlane label with no place on or beside its line in a gap down the
  // page has the gap lengthened to hold it, and a leg dropping onto the
  // line another leaves by moves past it to the nearest clear track, not
  // only the first (swimlane labels away 2 -> 1; seed 2 unchanged in
  // count; seed 3 edges together 5 -> 3).
  // Swimlane lines keep off the room a node's loops and their labels take
  // beside it, as off the node, where a straight line had passed under a
  // loop's label (swimlane labels away 2 -> 1; seed 2: 5 -> 4).
  // A swimlane leg across that crosses the gap where labelled twins stand
  // their labels keeps to an end of it, so the rest holds the longest
  // label (swimlane labels away 1 -> 0; seed 2 unchanged; seed 3: text over
  // text 1 -> 0, text under shape 1 -> 0).
  // The state line-through-text row came off when a small state's lines
  // with no marker at it began turning out of its side apart: a line that
  // had left it at a slant through a loop's label now drops clear. It came
  // back for a drawing laid sideways with its boxes moved to other ranks, a
  // line into a state through another's label beside it, and off again
  // when such legs began keeping off labels in their end's rank.
  // Lines coming in over a node's flank drop beside it far enough out that
  // another line heading for the node aslant over that flank passes
  // between their way and the node, rather than across it (state edges
  // together 1 -> 0; seed 2 unchanged).
  // A rank band's box round a node with loops takes in the loops' points,
  // not only their labels: a line slanting down past a loop without a
  // label cut across it where it would have crossed the band along the
  // rank axis (class edges together 1 -> 0; seed 2 unchanged).
  // Graphs laid sideways past the width break each cycle of two at
  // whichever of its edges leaves the ranks shorter (swimlane text too
  // small 2 -> 0; seed 2: flowchart 2 -> 1, swimlane 1 -> 0,
  // ER edge end away 1 -> 0).
  // Sideways drawings too wide for the page close up along their ranks
  // where each box's own neighbours across leave room, rather than keep
  // every rank a column as wide as its widest box (text too small:
  // flowchart 3 -> 0, state 4 -> 1; flowchart heads meet 0 -> 1, state
  // edges together 0 -> 2, flowchart label away 1 -> 0; seed 2: text too
  // small flowchart 2 -> 1, state 7 -> 4, ER label away 1 -> 2).
  // Lines coming in over a flank judge the line heading aslant for the
  // node by its last leg as drawn (straight to the flank, to a stem out
  // from it, or bowed toward the point before), and once the gaps took
  // their tracks and grew for them, a way whose drop or turn off its track
  // such a line runs by stands farther out (state edges together 2 -> 1;
  // seed 2: 4 -> 3).
  // Drawings down the page too wide for the page whose rows leave them too
  // wide move boxes with room out of the widest ranks that clusters reach
  // through, to ranks that stand narrower: a composite right under its
  // source had stood beside three tall composites (text too small: state
  // 1 -> 0; seed 2: state 4 -> 3, state edge end away 1 -> 0, flowchart
  // line through text 1 -> 0).
  // A level leg into a squared end keeps off where another line's curve
  // runs, not only off other lines' straight legs (flowchart edges
  // together 1 -> 0, row removed; seed 2 unchanged, seed 3 4 -> 3).
  // A class, ER or requirement line whose stem reached past the turn onto
  // its track stops at the turn, made square, where the leg holds its
  // marker, rather than run on past the track and back; an end whose line
  // heads aslant for a point right beyond its side stands over it, where
  // past the stem the slant would run shallow through the gap's tracks
  // (ER edges together 1 -> 0; seed 2: 6 -> 4).
  // Lines from afar into a flank too short to hold them apart cross the
  // gap on tracks of their own to the band's edge beside the flank, and
  // head for the node from there where the band is deeper than the node:
  // aslant the whole way, they had crossed the tracks there at a shallow
  // slant (state edges together 1 -> 0, its row taken off; seed 2: state
  // edges together 3 -> 1, agentflow edges together 2 -> 1 and edge end
  // away 2 -> 1).
  // Lines into a slanted outline (a lean, a trapezoid, a hexagon) end
  // square to their box's side, spread across their legs over the stretch
  // of the side they meet squarely enough (flowchart heads meet 2 -> 0,
  // row removed; seed 2: heads meet 1 -> 0, arrowhead covered 6 -> 3).
  // A line turned straight across a rank beside lines turned straight
  // there may cut the corner of an oval's box on its way in, where the
  // oval draws nothing: left a curve, it crossed their straight runs at a
  // slant so shallow the two read as one (use case edges together 1 -> 0,
  // row removed; seeds 2 and 3 unchanged).
  // Block ways that still take a drawing past the legible width, some of
  // them round its outside, are made again with every column gap one lane
  // wide, each way looked for within the grid first: the lanes beside a
  // block run on through an empty cell by its gap, at no width (block
  // text too small 1 -> 0, its row removed; seed 2 unchanged, seed 3
  // 1 -> 0; every changed drawing narrower).
  static const std::vector<OpenPair> table = {
  };
  return table;
}

}  // namespace lumard::diagramcheck
