/*
 * Gathers object sightings into one table per rule and weight, keyed by object code, and writes it
 * out ranked by count as CSV rows or summary lines, or reads such CSV rows back so that shards
 * merge into one census. add walks a run's objects in order, taking kept sightings by address and
 * the rest from the run's own list in turn. addOne first tries a shortcut by the address of the
 * sighting's form, and otherwise builds an entry and hands it to merge. merge sums counts, keeps
 * the earliest first sighting, and throws when two entries of one code disagree. read checks every
 * field and how the fields fit together before merging, so it takes back writeCsv's output.
 */
#include "census/ObjectTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "census/CsvFields.h"

namespace quorvel {

// read requires a file's first line to equal this exactly, after an optional leading UTF-8 byte
// order mark, and writeCsv builds each line in this column order.
const char* const kObjectCsvHeader =
    "rule,weight,code,kind,period,min_alive,max_alive,tiles_with_ring,count,first_density,"
    "first_seed,first_tile";

namespace {

// One per header name; read rejects a row with any other field count.
constexpr std::size_t kObjectColumns = 12;
constexpr std::size_t kMaxObjectLineBytes = 512;

// A rule as the summary lines write it: "B3/S2-3" in the range form, anything else as sets,
// which must be written canonically.
bool readRule(const std::string& text, RuleKey& key) {
    // The range form is tried first. For "B3/S2-3": slash is 2 and dash is 5, so birth reads "3",
    // surviveMin reads "2" and surviveMax reads "3". The dash is searched from the slash on, so a
    // dash before it is not taken.
    const std::size_t slash = text.find("/S");
    const std::size_t dash = text.find('-', slash == std::string::npos ? 0 : slash);
    int32_t birth = 0;
    int32_t surviveMin = 0;
    int32_t surviveMax = 0;
    if (text.size() >= 2 && text[0] == 'B' && slash != std::string::npos &&
        dash != std::string::npos && readNumber(text.substr(1, slash - 1), birth) &&
        readNumber(text.substr(slash + 2, dash - slash - 2), surviveMin) &&
        readNumber(text.substr(dash + 1), surviveMax)) {
        // A range-form text that is out of range fails here and is not retried as sets.
        if (birth < 0 || birth > 14 || surviveMin < 0 || surviveMax > 14 ||
            surviveMin > surviveMax) {
            return false;
        }
        key = Rule{birth, surviveMin, surviveMax, key.faceWeight};
        return true;
    }
    try {
        // key.faceWeight is only carried through; read sets the row's weight afterwards.
        key = Rule(parseSumSets(text), key.faceWeight);
    } catch (const std::runtime_error&) {
        return false;
    }
    // Parsing and writing back must give the same text, so only the canonical spelling of a set
    // rule is accepted.
    return ruleText(key) == text;
}

// Only the three names objectKindName gives are accepted.
bool readKind(const std::string& text, ObjectKind& kind) {
    for (const ObjectKind candidate :
         {ObjectKind::Still, ObjectKind::Oscillator, ObjectKind::Constellation}) {
        if (text == objectKindName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

// Every column except code, count, the first-sighting fields and form, which are the ones merge
// may combine.
bool sameFixedColumns(const ObjectEntry& a, const ObjectEntry& b) {
    return a.kind == b.kind && a.period == b.period && a.minAlive == b.minAlive &&
           a.maxAlive == b.maxAlive && a.tilesWithRing == b.tilesWithRing;
}

// The code's prefix as its columns give it, so that a row cannot pair a code with the wrong
// kind, period or size.
std::string codePrefix(const ObjectEntry& entry) {
    // For example, a still life with maxAlive 4 gives "s4_", and an oscillator of period 2 with
    // maxAlive 6 gives "p2_6_".
    switch (entry.kind) {
        case ObjectKind::Still:
            return "s" + std::to_string(entry.maxAlive) + "_";
        case ObjectKind::Oscillator:
            return "p" + std::to_string(entry.period) + "_" + std::to_string(entry.maxAlive) + "_";
        case ObjectKind::Constellation:
            break;
    }
    return "c" + std::to_string(entry.period) + "_" + std::to_string(entry.maxAlive) + "_";
}

}  // namespace

void ObjectCensus::merge(const RuleKey& key, ObjectEntry entry) {
    // A rule and weight not yet met gets an empty map here.
    merge(key, entries_[key], std::move(entry));
}

void ObjectCensus::merge(const RuleKey& key, std::map<std::string, ObjectEntry>& codes,
                         ObjectEntry entry) {
    // A new code is stored as given and needs nothing more.
    const auto [found, added] = codes.try_emplace(entry.code, entry);
    if (added) {
        return;
    }
    ObjectEntry& known = found->second;
    // Sightings of one shape share its form, so most need no comparison.
    if (entry.form && known.form && entry.form != known.form && *entry.form != *known.form) {
        throw std::runtime_error("Two objects share the code " + entry.code);
    }
    if (!sameFixedColumns(known, entry)) {
        throw std::runtime_error("Object " + entry.code + " of rule " + ruleText(key) + " weight " +
                                 std::to_string(key.faceWeight) + " differs between files");
    }
    // An entry read from a file has no form and takes the first one a sighting brings.
    if (!known.form) {
        known.form = entry.form;
    }
    // Lower density wins, then lower seed, and the tile goes with them. For example, known 0.30
    // seed 7 against new 0.30 seed 5 takes seed 5 and its tile; a full tie keeps the known one.
    const bool earlier =
        entry.firstDensity < known.firstDensity ||
        (entry.firstDensity == known.firstDensity && entry.firstSeed < known.firstSeed);
    if (earlier) {
        known.firstDensity = entry.firstDensity;
        known.firstSeed = entry.firstSeed;
        known.firstTile = entry.firstTile;
    }
    known.count += entry.count;
}

void ObjectCensus::add(const CensusRow& row, const std::vector<ObjectSighting>& objects) {
    RunSightings whole;
    for (const ObjectSighting& sighting : objects) {
        // Each sighting is passed to addOwn, so both overloads share one path.
        whole.addOwn(sighting);
    }
    add(row, whole);
}

void ObjectCensus::add(const CensusRow& row, const RunSightings& objects) {
    const Rule& rule = row.run.rule;
    const RuleKey& key = rule;
    // Looked up once a row: rules compare by their lists of counts, which is not cheap.
    std::map<std::string, ObjectEntry>& codes = entries_[key];
    if (objects.objects.empty()) {
        return;
    }
    // Two decimals, as the CSV gives it, so that merged shards agree with a whole census.
    const double firstDensity = std::stod(densityText(row.run.density));
    std::unordered_map<const CanonicalForm*, ObjectEntry*>& entryOfForm = entryOfForm_[key];
    // Objects that are not kept use up `own` in order; at() throws when there are fewer of them
    // than such objects.
    std::size_t nextOwn = 0;
    for (const RunSightings::Object& object : objects.objects) {
        if (object.kept) {
            addOne(key, codes, entryOfForm, row, firstDensity, *object.kept, object.firstTile);
        } else {
            const ObjectSighting& own = objects.own.at(nextOwn++);
            addOne(key, codes, entryOfForm, row, firstDensity, own, own.firstTile);
        }
    }
}

void ObjectCensus::addOne(const RuleKey& key, std::map<std::string, ObjectEntry>& codes,
                          std::unordered_map<const CanonicalForm*, ObjectEntry*>& entryOfForm,
                          const CensusRow& row, double firstDensity, const ObjectSighting& sighting,
                          int32_t firstTile) {
    // Most sightings are of a shape met before, whose sightings share one form: found by it,
    // they add to its entry's count without a lookup by code or an entry of their own.
    const auto known = entryOfForm.find(sighting.form.get());
    if (known != entryOfForm.end() && known->second->code == sighting.code &&
        known->second->kind == sighting.kind && known->second->period == sighting.period &&
        known->second->minAlive == sighting.minAlive &&
        known->second->maxAlive == sighting.maxAlive &&
        known->second->tilesWithRing == sighting.tilesWithRing) {
        ObjectEntry& entry = *known->second;
        // The same earliest-first rule that merge applies, for a count of one.
        if (firstDensity < entry.firstDensity ||
            (firstDensity == entry.firstDensity && row.run.seed < entry.firstSeed)) {
            entry.firstDensity = firstDensity;
            entry.firstSeed = row.run.seed;
            entry.firstTile = firstTile;
        }
        ++entry.count;
        return;
    }
    ObjectEntry entry;
    entry.code = sighting.code;
    entry.kind = sighting.kind;
    entry.period = sighting.period;
    entry.minAlive = sighting.minAlive;
    entry.maxAlive = sighting.maxAlive;
    entry.tilesWithRing = sighting.tilesWithRing;
    entry.count = 1;
    entry.firstDensity = firstDensity;
    entry.firstSeed = row.run.seed;
    entry.firstTile = firstTile;
    entry.form = sighting.form;
    // May throw, as merge does, when the code is already held with a different form or different
    // columns.
    merge(key, codes, std::move(entry));
    // The entry keeps the form alive, so its address names no other form meanwhile.
    ObjectEntry& merged = codes.at(sighting.code);
    // Recorded only when the entry holds this very form. An entry holding another form of equal
    // content is not recorded, so its later sightings keep taking the slow path.
    if (sighting.form && merged.form == sighting.form) {
        entryOfForm[sighting.form.get()] = &merged;
    }
}

std::vector<std::pair<RuleKey, std::vector<const ObjectEntry*>>> ObjectCensus::ranked() const {
    std::vector<std::pair<RuleKey, std::vector<const ObjectEntry*>>> lists;
    for (const auto& [key, codes] : entries_) {
        std::vector<const ObjectEntry*> list;
        for (const auto& entry : codes) {
            list.push_back(&entry.second);
        }
        // Map order is ascending by code, and a stable sort keeps that order among equal counts,
        // so output is the same from run to run.
        std::stable_sort(list.begin(), list.end(), [](const ObjectEntry* a, const ObjectEntry* b) {
            return a->count > b->count;
        });
        lists.emplace_back(key, std::move(list));
    }
    return lists;
}

void ObjectCensus::writeCsv(std::ostream& out) const {
    out << kObjectCsvHeader << "\n";
    for (const auto& [key, list] : ranked()) {
        // A set rule's commas are kept inside quotes, as the census CSV keeps them.
        const std::string text = ruleText(key);
        // Quoting matters because splitFields would otherwise split a set rule's text into several
        // fields.
        const std::string rule = text.find(',') == std::string::npos ? text : '"' + text + '"';
        // Lines made in a string with std::to_chars and the density text made once per
        // density: a census writes thousands of rows, and streams format numbers slowly.
        std::string line;
        // No density is negative, so the first entry always formats its density.
        double lastDensity = -1.0;
        std::string density;
        // Appends the number and its trailing comma.
        const auto number = [&line](auto value) {
            char digits[24];
            line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
            line.push_back(',');
        };
        for (const ObjectEntry* e : list) {
            if (e->firstDensity != lastDensity) {
                lastDensity = e->firstDensity;
                density = densityText(lastDensity);
            }
            line = rule;
            line.push_back(',');
            number(key.faceWeight);
            line += e->code;
            line.push_back(',');
            line += objectKindName(e->kind);
            line.push_back(',');
            number(e->period);
            number(e->minAlive);
            number(e->maxAlive);
            number(e->tilesWithRing);
            number(e->count);
            line += density;
            line.push_back(',');
            number(e->firstSeed);
            number(e->firstTile);
            // The last field's comma becomes the line end.
            line.back() = '\n';
            out << line;
        }
    }
}

void ObjectCensus::writeSummary(std::ostream& out) const {
    for (const auto& [key, list] : ranked()) {
        uint64_t total = 0;
        for (const ObjectEntry* e : list) {
            total += e->count;
        }
        out << "objects rule=" << ruleText(key) << " weight=" << key.faceWeight
            << " objects=" << total << " distinct=" << list.size() << " top=";
        if (list.empty()) {
            out << "none";
        }
        // The top three codes at most, in rank order, each as code:count.
        for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
            out << (i == 0 ? "" : ",") << list[i]->code << ':' << list[i]->count;
        }
        out << "\n";
    }
}

void ObjectCensus::read(const std::string& path) {
    struct stat info;
    // A directory is reported as such rather than as a file that failed to read.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw std::runtime_error("Unable to read " + path + " (a directory)");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Unable to read " + path);
    }
    int64_t lineNumber = 0;
    std::string line;
    const auto readLine = [&] {
        return readCsvLine(file, path, kMaxObjectLineBytes, lineNumber, line);
    };
    // Rejected when the file is empty or its header differs.
    if (!readLine() ||
        (line.rfind("\xEF\xBB\xBF", 0) == 0 ? line.substr(3) : line) != kObjectCsvHeader) {
        throw std::runtime_error("Not an objects CSV: " + path);
    }
    // Codes already seen for each rule and weight in this file only. Repeats across files are
    // merged, but a repeat within one file is malformed.
    std::map<RuleKey, std::map<std::string, bool>, RuleAndWeightLess> seen;
    while (readLine()) {
        const auto malformed = [&](const std::string& reason) {
            return std::runtime_error("Malformed objects row in " + path + " at line " +
                                      std::to_string(lineNumber) + " (" + reason + ")");
        };
        const std::vector<std::string> f = splitFields(line);
        if (f.size() != kObjectColumns) {
            throw malformed(std::to_string(f.size()) + " fields, not " +
                            std::to_string(kObjectColumns));
        }
        RuleKey key;
        ObjectEntry e;
        int32_t weight = 0;
        // Density is checked only as four characters with a dot second, such as "0.35", and strtod
        // parses it below. The code is checked with the other columns below.
        const bool read = readRule(f[0], key) && readNumber(f[1], weight) &&
                          readKind(f[3], e.kind) && readNumber(f[4], e.period) &&
                          readNumber(f[5], e.minAlive) && readNumber(f[6], e.maxAlive) &&
                          readNumber(f[7], e.tilesWithRing) && readNumber(f[8], e.count) &&
                          f[9].size() == 4 && f[9][1] == '.' && readNumber(f[10], e.firstSeed) &&
                          readNumber(f[11], e.firstTile);
        if (!read) {
            throw malformed("a field that is not a value of its column");
        }
        // readRule built the rule with a default weight, so the row's weight is set here before
        // the key is used.
        key.faceWeight = weight;
        e.code = f[2];
        e.firstDensity = std::strtod(f[9].c_str(), nullptr);
        const std::string prefix = codePrefix(e);
        // A kind is Still exactly when its period is 1 and it is not a constellation, so an
        // oscillator of period 1 or a still life of period 2 is rejected, while a constellation
        // may have any period. The code must be its prefix followed by 16 lowercase hexadecimal
        // digits, e.g. "s4_" and sixteen of them.
        const bool fits =
            weight >= 1 && weight <= 6 && e.period >= 1 && e.count >= 1 && e.minAlive >= 0 &&
            e.minAlive <= e.maxAlive && e.maxAlive >= 1 && e.tilesWithRing >= e.maxAlive &&
            e.firstTile >= 0 && e.firstDensity >= 0.0 && e.firstDensity <= 1.0 &&
            (e.kind == ObjectKind::Still) ==
                (e.period == 1 && e.kind != ObjectKind::Constellation) &&
            e.code.size() == prefix.size() + 16 && e.code.rfind(prefix, 0) == 0 &&
            e.code.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
        if (!fits) {
            throw malformed("values that do not fit together");
        }
        if (!seen[key].emplace(e.code, true).second) {
            throw malformed("a code given twice for one rule and weight");
        }
        // Also throws when the row conflicts with an entry of the same code from an earlier file.
        merge(key, std::move(e));
    }
}

}  // namespace quorvel
