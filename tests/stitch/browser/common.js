// Shared by the test pages: a seeded random source and words, so that every page is the same
// on every run.
let seed = 7;
function rand() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}
const WORDS = ("the of scroll page view screen line window row picture join shot header footer "
    + "browser gallery card caption table code article paragraph render pixel point offset "
    + "overlap seam stitch search band probe copy long short quick brown fox jumps lazy dog "
    + "and with from into over under while when where which because after before").split(" ");
function sentence(n) {
    const w = [];
    for (let i = 0; i < n; ++i)
        w.push(WORDS[Math.floor(rand() * WORDS.length)]);
    const s = w.join(" ");
    return s[0].toUpperCase() + s.slice(1) + ".";
}
function paragraph(sentences) {
    const s = [];
    for (let i = 0; i < sentences; ++i)
        s.push(sentence(6 + Math.floor(rand() * 12)));
    return s.join(" ");
}
