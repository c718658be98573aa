/*
 * Judges a script by its text: which constructs Constrained Language Mode refuses, and what error
 * record belongs to each. clm_refusals makes a view of the script with quoted text and comments
 * masked, blanks the parts guarded by the language mode, infers variable types from the
 * assignments that remain, and lets Scan collect refusals in four regex passes. Each of these
 * steps keeps the length of the text, so an offset in the view is also an offset in the script. A
 * step that added or dropped one byte would shift the reported positions after it.
 */
#include "clm.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>

#include "print_core/util/text.h"
#include "ps_error.h"
#include "ps_literal.h"

namespace winsim {

namespace {

// The allowed types of the 5.1 page, each by its accelerator and its full name (without
// "System."), lower case. [void] casts away a value and yields no object of any type, so
// it converts to nothing the rule could refuse.
const std::set<std::string>& _allowed() {
    // Entries must be lower case and without "system.", because clm_allowed_type reduces a name to
    // that form before it looks here. The short and the full name of a type are separate entries,
    // so a new type needs each spelling a script may use.
    static const std::set<std::string> names = {
        "alias", "aliasattribute", "management.automation.aliasattribute",
        "allowemptycollection", "allowemptycollectionattribute", "allowemptystring", "allowemptystringattribute",
        "allownull", "allownullattribute", "array", "bool", "boolean", "byte", "char", "cmdletbinding",
        "cmdletbindingattribute", "datetime", "decimal", "adsi", "directoryservices.directoryentry",
        "adsisearcher", "directoryservices.directorysearcher", "double", "float", "single", "guid", "hashtable",
        "collections.hashtable", "int", "int32", "int16", "short", "long", "int64", "wmiclass",
        "management.managementclass", "wmi", "management.managementobject", "wmisearcher",
        "management.managementobjectsearcher", "nullstring", "management.automation.language.nullstring",
        "outputtype", "outputtypeattribute", "parameter", "parameterattribute", "pscredential",
        "management.automation.pscredential", "psdefaultvalue", "psdefaultvalueattribute", "pslistmodifier",
        "psobject", "management.automation.psobject", "psprimitivedictionary", "ref", "psreference",
        "management.automation.psreference", "pstypename", "pstypenameattribute", "regex",
        "text.regularexpressions.regex", "sbyte", "string", "supportswildcards", "supportswildcardsattribute",
        "switch", "switchparameter", "cultureinfo", "globalization.cultureinfo", "ipaddress", "net.ipaddress",
        "mailaddress", "net.mail.mailaddress", "bigint", "numerics.biginteger", "securestring",
        "security.securestring", "timespan", "uint16", "uint32", "uint64", "void"};
    return names;
}

// Methods of the allowed types that change nothing: the ones a method on an object of
// unknown type may be (string, DateTime, TimeSpan, Hashtable look-ups, Regex, array's
// Where/ForEach).
const std::set<std::string>& _safe_methods() {
    // instance_methods looks here, with the name already lowered, when it can't tell the
    // receiver's type. A name added here passes on objects of unknown type whatever they are, so a
    // method that changes its object on some other type, as Add does on an ArrayList, must stay
    // out.
    static const std::set<std::string> names = {
        "tostring", "equals", "compareto", "gethashcode", "split", "trim", "trimstart", "trimend", "replace",
        "substring", "startswith", "endswith", "contains", "indexof", "lastindexof", "tolower", "toupper",
        "tolowerinvariant", "toupperinvariant", "padleft", "padright", "tochararray", "normalize",
        "adddays", "addhours", "addminutes", "addseconds", "addmilliseconds", "addmonths", "addyears",
        "addticks", "touniversaltime", "tolocaltime", "subtract", "containskey", "containsvalue", "match",
        "matches", "ismatch", "where", "foreach"};
    return names;
}

// ProgIDs that New-Object -ComObject may create, in lower case because commands() lowers the name
// before the look-up.
const std::set<std::string>& _allowed_com() {
    static const std::set<std::string> names = {"scripting.dictionary", "scripting.filesystemobject",
                                                "vbscript.regexp"};
    return names;
}

// PowerShell ignores the case of type, method and variable names, so the look-ups in this file
// lower their key first.
std::string _lower(std::string_view s) { return print_core::ascii_lower(std::string(s)); }

// True for a non-empty run of letters, digits, underscores and dots, the shape of a type name or a
// mode name. The cast to unsigned char is needed because isalnum is undefined for negative values,
// which the bytes of UTF-8 text can be where char is signed.
bool _ident_value(const std::string& v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    });
}

// The script with the insides of strings and the comments blanked, byte for byte the same
// length, so that no quoted text reads as code. A single-quoted literal that is a plain
// name ('FullLanguage', 'System.Collections.ArrayList') is kept, since code compares with
// it or names a type with it.
std::string _code_view(std::string_view s) {
    std::string out(s);
    std::vector<PsLiteral> lits = read_ps_literals(s).literals;
    // Index of the next literal to meet. It moves in step with i, so it relies on the literals
    // being listed by rising begin.
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size();) {
        if (next < lits.size() && i == lits[next].begin) {
            const PsLiteral& l = lits[next++];
            // The length test admits a literal only if nothing but its two quotes surrounds the
            // value: 'FullLanguage' spans 14 bytes for a value of 12. With a doubled quote or
            // another kind of delimiter the sizes differ, and the inside is masked.
            bool keep = _ident_value(l.value) && out[l.begin] == '\'' && l.end - l.begin == l.value.size() + 2;
            if (!keep)
                for (std::size_t k = l.begin + 1; k + 1 < l.end; ++k) out[k] = 'x';
            i = l.end;
            continue;
        }
        char c = out[i];
        // A double quote met here starts a string the literal list did not cover at this place. A
        // doubled quote needs no case of its own: "a""b" is read as two strings side by side, and
        // both insides are masked.
        if (c == '"') {
            std::size_t k = i + 1;
            while (k < out.size() && out[k] != '"') {
                // A backtick escapes the next character, so both are passed over together;
                // otherwise the quote in `" would end the string early and its rest would read as
                // code.
                if (out[k] == '`' && k + 1 < out.size()) out[k++] = 'x';
                if (out[k] != '\n') out[k] = 'x';
                ++k;
            }
            // For a string that is never closed k stops at the end of the text, so i lands past it
            // and the outer loop ends.
            i = k + 1;
            continue;
        }
        if (c == '<' && i + 1 < out.size() && out[i + 1] == '#') {
            // The search starts after the opening mark, and a comment without a closing mark runs
            // to the end of the script. Newlines survive the blanking, since later patterns stop
            // at the end of a line.
            std::size_t end = out.find("#>", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (std::size_t k = i; k < end; ++k)
                if (out[k] != '\n') out[k] = ' ';
            i = end;
            continue;
        }
        // A line comment is blanked up to its newline. Being tested after literals and strings, a
        // # inside quoted text has already been skipped and does not count.
        if (c == '#') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
            continue;
        }
        ++i;
    }
    return out;
}

// The offset of the brace that closes the one at `open`, or npos.
std::size_t _closing(const std::string& code, std::size_t open) {
    // `open` must be the offset of a '{', so that the depth rises to 1 before any '}' is counted.
    // In "{a{b}c}" the depth goes 1, 2, 1, 0 and the last brace is returned. Braces in quoted text
    // don't disturb the count, as the view has masked them.
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        if (code[i] == '}' && --depth == 0) return i;
    }
    return std::string::npos;
}

// Overwrites the half-open range [from, to) with spaces, stopping at the end of the text. Newlines
// stay, and with them the line structure that the patterns depend on.
void _blank(std::string& code, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < code.size(); ++k)
        if (code[k] != '\n') code[k] = ' ';
}

// Blanks what never runs in this mode: the body of an `-eq 'FullLanguage'` block, and
// everything after an `-ne 'FullLanguage'` block that returns or exits.
void _drop_full_language_parts(std::string& code) {
    // The pattern can find the quoted mode name because _code_view keeps single-quoted plain
    // names. It ends with the opening brace of the block, which the offset computed below makes
    // use of.
    static const std::regex guard(
        R"(if\s*\(\s*(?:\[string\]\s*)?\$ExecutionContext\.SessionState\.LanguageMode\s*-(eq|ne)\s*'FullLanguage'\s*\)\s*\{)",
        std::regex::icase);
    static const std::regex leaves(R"(\b(return|exit)\b)", std::regex::icase);
    std::smatch m;
    std::string::const_iterator start = code.cbegin();
    while (std::regex_search(start, code.cend(), m, guard)) {
        // position(0) counts from `start`, not from the beginning of the text, so the distance
        // already covered is added. The last matched character is the '{', hence the minus one.
        std::size_t open = static_cast<std::size_t>(m.position(0) + (start - code.cbegin())) + m.length(0) - 1;
        std::size_t close = _closing(code, open);
        // Without a matching brace the extent of the block is unknown. Nothing more is blanked
        // then, and the rest of the script is checked as it stands.
        if (close == std::string::npos) return;
        if (_lower(m.str(1)) == "eq") {
            _blank(code, open + 1, close);
        } else {
            // The body of an -ne block does run in this mode, so it is kept for checking. If it
            // holds no return or exit, the script goes on after it and the code that follows is
            // checked too.
            std::string body = code.substr(open + 1, close - open - 1);
            if (std::regex_search(body, leaves)) {
                _blank(code, close + 1, code.size());
                return;
            }
        }
        // The search goes on behind the closing brace, so guards nested in this block are not
        // examined. The iterator stays valid across the blanking, which changes characters in
        // place and never the size.
        start = code.cbegin() + static_cast<std::ptrdiff_t>(close + 1);
    }
}

// The type of each variable whose assignments all show the same type ("" unknown).
std::map<std::string, std::string> _variable_types(const std::string& code) {
    // Matches a plain assignment up to the end of the line or a semicolon. "$n += 1" doesn't
    // match, because a '+' stands before the '=', and neither does "$a.b = 1", so neither affects
    // the type recorded for the variable.
    static const std::regex assign(R"(\$(\w+)\s*=(?!=)\s*([^\n;]*))");
    static const std::regex new_object(R"(^New-Object\s+(?:-TypeName\s+)?'?([\w.]+))", std::regex::icase);
    static const std::regex factory(R"(^\[([\w.]+)\]::(?:new|Create)\()", std::regex::icase);
    // A cast counts when a variable or a parenthesis follows it, as in "[string]$x" or
    // "[int[]](...)". The type is recorded with its brackets, which clm_allowed_type strips later.
    static const std::regex cast(R"(^\[([\w.]+(?:\[\])?)\]\s*[\$\(])", std::regex::icase);
    static const std::regex ordered(R"(^\[ordered\]\s*@\{)", std::regex::icase);
    std::map<std::string, std::string> types;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), assign); it != std::sregex_iterator(); ++it) {
        const std::string var = _lower((*it)[1].str());
        const std::string rhs = (*it)[2].str();
        std::smatch m;
        std::string type;
        // The first form that fits decides the type. [ordered]@{} gets a name of its own that is
        // not an allowed type; instance_methods and setters refuse work on such a table through
        // that name. A right-hand side that fits no form leaves the type empty.
        if (std::regex_search(rhs, m, ordered)) type = "ordereddictionary";
        else if (rhs.rfind("@{", 0) == 0) type = "hashtable";
        else if (rhs.rfind("@(", 0) == 0) type = "array";
        else if (rhs.rfind("'", 0) == 0) type = "string";
        else if (std::regex_search(rhs, m, new_object)) type = _lower(m.str(1));
        else if (std::regex_search(rhs, m, factory)) type = _lower(m.str(1));
        else if (std::regex_search(rhs, m, cast)) type = _lower(m.str(1));
        else if (_lower(rhs).rfind("get-service", 0) == 0) type = "serviceprocess.servicecontroller";
        // The first assignment sets the type and a later one of another type clears it for good:
        // string, hashtable, string ends as "", since "" differs from each type that follows. The
        // map covers the whole text, so variables of one name in two functions share an entry.
        auto [at, fresh] = types.emplace(var, type);
        if (!fresh && at->second != type) at->second = "";
    }
    return types;
}

// Gathers the refusals of one script. `code` is a reference, so the masked text must outlive the
// Scan and stay unchanged during the passes; `types` has to be built from that same text. The
// passes don't depend on one another, and `found` fills pass by pass, not in script order.
struct Scan {
    const std::string& code;
    std::map<std::string, std::string> types;
    std::vector<ClmRefusal> found;

    // The text stored here comes from the masked view. What counts is its length, with which
    // clm_refusals cuts the real wording out of the script.
    void refuse(ClmConstruct what, std::size_t at, std::size_t len) { found.push_back({what, code.substr(at, len), at}); }

    // Returns "" both for a variable with no recorded assignment and for one whose assignments
    // disagree, so callers treat the two alike.
    std::string type_of(const std::string& var) const {
        auto it = types.find(_lower(var));
        return it == types.end() ? "" : it->second;
    }

    void type_literals() {
        // The bracket must hold a name starting with a letter or underscore, alone or followed by
        // []. Index expressions such as [0] or [$i] and attributes with arguments such as
        // [Parameter(Mandatory)] therefore don't match.
        static const std::regex literal(R"(\[\s*([A-Za-z_][\w.]*(?:\[\])?)\s*\])");
        static const std::regex static_call(R"(^::\s*(\w+)\()");
        static const std::regex static_set(R"(^::\s*(\w+)\s*[-+*/]?=(?!=))");
        static const std::regex ordered_table(R"(^\s*@\{)");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it) {
            const std::size_t at = static_cast<std::size_t>(it->position(0));
            // A word character right before the bracket means indexing, as in "$a[name]", and not
            // a type.
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
            const std::string type = (*it)[1].str();
            const std::size_t after = at + static_cast<std::size_t>(it->length(0));
            // The patterns below are anchored at the start, so a short piece is enough; copying
            // the whole remainder for each literal would be slow on a long script.
            const std::string rest = code.substr(after, 120);
            std::smatch m;
            const bool allowed = clm_allowed_type(type);
            if (std::regex_search(rest, m, static_call)) {
                // The match includes the opening parenthesis, and the minus one takes it off
                // again. For "[IO.File]::WriteAllLines(" that is 9 + 16 - 1 = 24 characters, the
                // construct without its parenthesis.
                if (!allowed) refuse(ClmConstruct::static_method, at, after - at + static_cast<std::size_t>(m.length(0)) - 1);
            } else if (std::regex_search(rest, m, static_set)) {
                // Here the '=' remains in the stored length; _trim_text removes it and the blank
                // before it.
                if (!allowed) refuse(ClmConstruct::static_setter, at, after - at + static_cast<std::size_t>(m.length(0)));
            } else if (rest.rfind("::", 0) == 0) {
                // reading a static property
            } else if (_lower(type) == "ordered" && std::regex_search(rest, ordered_table)) {
                // [ordered]@{} is syntax in 5.1; what is done with the table is checked below
            } else if (!allowed) {
                refuse(ClmConstruct::conversion, at, after - at);
            }
        }
    }

    void commands() {
        // The optional quote works together with _code_view, which leaves
        // 'System.Collections.ArrayList' readable. A type given through a variable doesn't match,
        // since '$' is not in the name pattern.
        static const std::regex new_object(R"(New-Object\s+(?:-TypeName\s+)?'?([\w.]+))", std::regex::icase);
        static const std::regex com(R"(New-Object\s+-ComObject\s+'?([\w.]+))", std::regex::icase);
        // Takes the command up to the end of the line, a semicolon or a pipe, so that an
        // -AssemblyName in a later command on the line can't excuse this one.
        static const std::regex add_type(R"(Add-Type\b[^\n;|]*)", std::regex::icase);
        for (auto it = std::sregex_iterator(code.begin(), code.end(), com); it != std::sregex_iterator(); ++it)
            if (!_allowed_com().count(_lower((*it)[1].str())))
                refuse(ClmConstruct::new_object, static_cast<std::size_t>(it->position(0)),
                       static_cast<std::size_t>(it->length(0)));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), new_object); it != std::sregex_iterator(); ++it)
            if (_lower((*it)[1].str()) != "-comobject" && !clm_allowed_type((*it)[1].str()))
                refuse(ClmConstruct::new_object, static_cast<std::size_t>(it->position(0)),
                       static_cast<std::size_t>(it->length(0)));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), add_type); it != std::sregex_iterator(); ++it)
            if (_lower(it->str()).find("-assemblyname") == std::string::npos)
                refuse(ClmConstruct::add_type, static_cast<std::size_t>(it->position(0)),
                       static_cast<std::size_t>(it->length(0)));
    }

    // The variable right before a '.' at `dot` ("$s" in "$s.Refresh()"), or "".
    std::string receiver_variable(std::size_t dot) const {
        // Walks back over the name in front of the dot. For "$s.Refresh()" with dot at 2, k stops
        // at 1, the '$' stands at 0, and "s" is returned. In "$a.b.Run()" the walk stops at a dot,
        // so the result is "": the receiver is the value of a property, whose type is not known.
        std::size_t k = dot;
        while (k > 0 && (std::isalnum(static_cast<unsigned char>(code[k - 1])) || code[k - 1] == '_')) --k;
        if (k == 0 || code[k - 1] != '$' || k == dot) return "";
        // In "$a.$b.Run()" the name $b selects a member of $a and is not itself the object called,
        // so its recorded type must not be used.
        if (k >= 2 && (code[k - 2] == '.' || code[k - 2] == ':')) return "";
        return code.substr(k, dot - k);
    }

    void instance_methods() {
        // One character that can end an expression must stand before the dot, which puts the dot
        // at the match position plus one. A quote is not among them, so a method called directly
        // on a string literal passes unexamined.
        static const std::regex call(R"([\w\)\]\}]\.([A-Za-z_]\w*)\()");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
            const std::size_t dot = static_cast<std::size_t>(it->position(0)) + 1;
            const std::string method = _lower((*it)[1].str());
            if (method == "tostring") continue;
            const std::string var = receiver_variable(dot);
            const std::string type = var.empty() ? "" : type_of(var);
            // With a known type the type alone decides, so "$h.Add(" passes when $h was assigned
            // @{}. With an unknown type the method name decides, and the same call is refused.
            const bool allowed = type.empty() ? _safe_methods().count(method) > 0 : clm_allowed_type(type);
            if (allowed) continue;
            // With a variable the refusal starts at its '$', otherwise at the dot. For
            // "$s.Refresh(" the dot is at 2, so from is 2 - 1 - 1 = 0 and the length is 2 + 1 + 7
            // = 10, which is "$s.Refresh".
            const std::size_t from = var.empty() ? dot : dot - var.size() - 1;
            refuse(ClmConstruct::instance_method, from, dot + 1 + method.size() - from);
        }
    }

    void setters() {
        static const std::regex property(R"(\$(\w+)((?:\.\w+)+)\s*[-+*/]?=(?!=))");
        static const std::regex index(R"(\$(\w+)\s*\[[^\]\n]*\]\s*[-+*/]?=(?!=))");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), property); it != std::sregex_iterator(); ++it) {
            const std::string chain = (*it)[2].str();
            // The recorded type describes the variable itself. In "$w.a.b = 1" the object being
            // changed is the value of $w.a, so such a chain is refused even when $w has an allowed
            // type.
            const bool one_step = std::count(chain.begin(), chain.end(), '.') == 1;
            const std::string type = type_of((*it)[1].str());
            if (one_step && !type.empty() && clm_allowed_type(type)) continue;
            refuse(ClmConstruct::property_setter, static_cast<std::size_t>(it->position(0)),
                   static_cast<std::size_t>(it->length(0)));
        }
        // Index assignment is refused for a variable known to hold an [ordered] table; on other or
        // unknown types it passes.
        for (auto it = std::sregex_iterator(code.begin(), code.end(), index); it != std::sregex_iterator(); ++it)
            if (type_of((*it)[1].str()) == "ordereddictionary")
                refuse(ClmConstruct::index_setter, static_cast<std::size_t>(it->position(0)),
                       static_cast<std::size_t>(it->length(0)));
    }
};

// Cuts what the patterns matched beyond the construct: "$w.WorkOffline =" becomes
// "$w.WorkOffline".
std::string _trim_text(std::string s) {
    while (!s.empty() && (s.back() == '=' || s.back() == ' ' || s.back() == '(')) s.pop_back();
    return s;
}

}  // namespace

// Short label for a kind of refusal. The switch has no default, so a compiler can warn when a new
// enumerator is not handled; "?" is left for a value outside the enumeration.
const char* clm_construct_name(ClmConstruct c) {
    switch (c) {
        case ClmConstruct::static_method:
            return "static method";
        case ClmConstruct::static_setter:
            return "static property setter";
        case ClmConstruct::instance_method:
            return "method";
        case ClmConstruct::property_setter:
            return "property setter";
        case ClmConstruct::index_setter:
            return "[ordered] table setter";
        case ClmConstruct::conversion:
            return "conversion";
        case ClmConstruct::new_object:
            return "New-Object";
        case ClmConstruct::add_type:
            return "Add-Type";
    }
    return "?";
}

bool clm_allowed_type(std::string_view type_name) {
    // "System.Int64[]" becomes "system.int64[]", then "system.int64", then "int64", which is in
    // the table. The loop also takes nested arrays such as string[][], and its size test leaves a
    // bare "[]" alone. An empty name is not allowed.
    std::string t = _lower(type_name);
    while (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) t.resize(t.size() - 2);  // arrays of them
    if (t.rfind("system.", 0) == 0) t = t.substr(7);
    return _allowed().count(t) > 0;
}

std::vector<ClmRefusal> clm_refusals(std::string_view script) {
    std::string code = _code_view(script);
    // Must come before the types are inferred, so that an assignment in a blanked part can't give
    // a variable a type it would not have in this mode.
    _drop_full_language_parts(code);
    Scan scan{code, _variable_types(code), {}};
    scan.type_literals();
    scan.commands();
    scan.instance_methods();
    scan.setters();
    std::vector<ClmRefusal> found = std::move(scan.found);
    // Replaces the masked text by the script's own bytes at the same offset, so quoted parts read
    // as they were written. The length is that of the masked text, hence the trimming comes after
    // the cut.
    for (ClmRefusal& r : found) r.text = _trim_text(std::string(script.substr(r.offset, r.text.size())));
    std::sort(found.begin(), found.end(), [](const ClmRefusal& a, const ClmRefusal& b) { return a.offset < b.offset; });
    return found;
}

std::string clm_error_record(const std::string& script, const ClmRefusal& r) {
    // The cmdlet field is set just for the two refusals that come from a cmdlet; method, setter
    // and conversion refusals come from the language itself and leave it at its default.
    PsErrorRecord e;
    e.statement = r.text;
    switch (r.what) {
        case ClmConstruct::static_method:
        case ClmConstruct::instance_method:
            e.message = "Cannot invoke method. Method invocation is supported only on core types in this language mode.";
            e.category = "InvalidOperation: (:) [], RuntimeException";
            e.error_id = "MethodInvocationNotSupportedInConstrainedLanguage";
            break;
        case ClmConstruct::static_setter:
        case ClmConstruct::property_setter:
        case ClmConstruct::index_setter:
            e.message = "Cannot set property. Property setting is supported only on core types in this language mode.";
            e.category = "InvalidOperation: (:) [], RuntimeException";
            e.error_id = "PropertySetterNotSupportedInConstrainedLanguage";
            break;
        case ClmConstruct::conversion:
            e.message = "Cannot convert value to type \"" + r.text +
                        "\". Only core types are supported in this language mode.";
            e.category = "InvalidArgument: (:) [], RuntimeException";
            e.error_id = "ConversionSupportedOnlyToCoreTypes";
            break;
        case ClmConstruct::new_object:
            e.cmdlet = "New-Object";
            e.message = "Cannot create type. Only core types are supported in this language mode.";
            e.category = "PermissionDenied: (:) [New-Object], PSNotSupportedException";
            e.error_id = "CannotCreateTypeConstrainedLanguage,Microsoft.PowerShell.Commands.NewObjectCommand";
            break;
        case ClmConstruct::add_type:
            e.cmdlet = "Add-Type";
            e.message = "Cannot add type. Definition of new types is not supported in this language mode.";
            e.category = "PermissionDenied: (:) [Add-Type], PSNotSupportedException";
            e.error_id = "CannotDefineNewType,Microsoft.PowerShell.Commands.AddTypeCommand";
            break;
    }
    return ps_error(script, e);
}

}  // namespace winsim
