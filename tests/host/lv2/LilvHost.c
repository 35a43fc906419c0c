/* A plain LV2 host on lilv, as the smallest Linux host would be: finds the plug-in by its URI on
   LV2_PATH, instantiates it at 48 kHz with the features it declares, connects every port, runs a
   sine through it and checks the output. Exits non-zero with a message on any failure.

     LilvHost URI

   Or renders, as a host plays a song: silence with unit impulses at the given times, control ports
   set by symbol, and the transport (time:Position, rolling, 4/4) sent as hosts send it, only in
   the block where it starts or changes and only on the atom inputs that take time:Position. Writes
   the left output as raw 32-bit floats.

     LilvHost URI --render OUT SECONDS [--set SYMBOL=VALUE]... [--impulse SECONDS]... [--tempo SECONDS=BPM]...

   Or lists the control inputs as lilv reads them from the bundle, one a line, tab-separated:
   index, symbol, name, default, minimum, maximum, unit, the properties (integer, enumeration,
   toggled) and the scale points as value=label, in the order of their values.

     LilvHost URI --ports */

#include <lilv/lilv.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Fixed for every run: the instance's rate, the block length both modes run in, the number of
   blocks the check mode runs, each atom port's minimum buffer, and the most entries each render
   list holds; one more is reported as an unreadable argument. */
enum
{
    sampleRate = 48000,
    blockLength = 512,
    blocksToRun = 8,
    atomBufferBytes = 65536,
    maxListed = 64
};

/* What a render plays: its length, impulses, port values and tempo changes. */
typedef struct
{
    const char* outPath;
    double seconds;
    /* Added to every input sample of a render, so impulses ride on this level; set by --dc and 0
       otherwise. */
    float dc;
    int numImpulses;
    double impulses[maxListed];
    int numSets;
    /* These point into argv, where the '=' was overwritten with a terminator, so they stay valid
       for the whole run. */
    const char* setSymbols[maxListed];
    float setValues[maxListed];
    int numTempos;
    /* Times in seconds, paired by index with tempos in beats per minute. */
    double tempoTimes[maxListed];
    double tempos[maxListed];
} Render;

/* Ends the process with status 1 after printing, so callers need no error path after calling it. */
static void fail (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    fputs ("LilvHost: FAIL: ", stderr);
    vfprintf (stderr, format, args);
    fputc ('\n', stderr);
    va_end (args);
    exit (1);
}

/* urid:map and urid:unmap over a growing list; a URID is its index plus one. */
typedef struct
{
    char** uris;
    uint32_t count;
} UridTable;

/* Linear search, then append: the same URI always gets the same URID, and a new one gets the count
   after the append, so URIDs run 1, 2, 3 and 0, which LV2 reserves for no URID, is never returned. */
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    UridTable* table = handle;

    for (uint32_t i = 0; i < table->count; ++i)
        if (strcmp (table->uris[i], uri) == 0)
            return i + 1;

    char** grown = realloc (table->uris, (table->count + 1) * sizeof (char*));
    char* copy = malloc (strlen (uri) + 1);

    if (grown == NULL || copy == NULL)
        fail ("out of memory mapping %s", uri);

    strcpy (copy, uri);
    table->uris = grown;
    table->uris[table->count++] = copy;
    return table->count;
}

static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const UridTable* table = handle;
    /* 0 or a number past the end gives NULL; URID 1 reads uris[0]. */
    return urid >= 1 && urid <= table->count ? table->uris[urid - 1] : NULL;
}

typedef enum { audioPort, controlPort, atomPort } PortKind;

/* One record per plug-in port, indexed like the plug-in's ports; only the member matching kind is
   used, and the plug-in is connected to its address, so the array must not move after connection. */
typedef struct
{
    PortKind kind;
    int isInput;
    float control;
    float* audio;
    LV2_Atom_Sequence* atom;
    uint32_t atomCapacity;
    /* Set only for atom inputs that accept time:Position events; only those receive the transport
       in a render. */
    int takesPosition;
} Port;

static int portIs (const LilvPlugin* plugin, const LilvPort* port, LilvWorld* world, const char* classUri)
{
    LilvNode* node = lilv_new_uri (world, classUri);
    const int is = lilv_port_is_a (plugin, port, node);
    lilv_node_free (node);
    return is;
}

/* An input sequence holds no events; an output offers its whole buffer as a chunk, as LV2 asks. */
static void resetAtomPort (Port* port, LV2_URID sequenceType, LV2_URID chunkType)
{
    if (port->isInput)
    {
        /* An empty sequence's size is just its body header of unit and pad, 8 bytes, so the
           plug-in reads no events. */
        port->atom->atom.size = sizeof (LV2_Atom_Sequence_Body);
        port->atom->atom.type = sequenceType;
        port->atom->body.unit = 0;
        port->atom->body.pad = 0;
    }
    else
    {
        /* An output's size is its capacity less the 8-byte atom header: with 65536 bytes the
           plug-in may write up to 65528. The plug-in overwrites this size with what it wrote, so
           it is reset before every run. */
        port->atom->atom.size = port->atomCapacity - (uint32_t) sizeof (LV2_Atom);
        port->atom->atom.type = chunkType;
    }
}

static int hasProperty (const LilvPlugin* plugin, const LilvPort* port, LilvWorld* world, const char* uri)
{
    LilvNode* node = lilv_new_uri (world, uri);
    const int has = lilv_port_has_property (plugin, port, node);
    lilv_node_free (node);
    return has;
}

/* qsort comparator over pointers to scale points; (x > y) - (x < y) gives -1, 0 or 1 from the
   float values. */
static int byValue (const void* a, const void* b)
{
    const float x = lilv_node_as_float (lilv_scale_point_get_value (*(const LilvScalePoint* const*) a));
    const float y = lilv_node_as_float (lilv_scale_point_get_value (*(const LilvScalePoint* const*) b));
    return (x > y) - (x < y);
}

static void printControlPorts (LilvWorld* world, const LilvPlugin* plugin)
{
    LilvNode* unitNode = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");

    for (uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);

        /* Only ports that are both control and input are listed; outputs and other kinds are
           skipped. */
        if (! portIs (plugin, port, world, LV2_CORE__ControlPort) || ! portIs (plugin, port, world, LV2_CORE__InputPort))
            continue;

        LilvNode *def = NULL, *min = NULL, *max = NULL;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        LilvNode* name = lilv_port_get_name (plugin, port);
        LilvNodes* units = lilv_port_get_value (plugin, port, unitNode);
        const char* unit = units != NULL && lilv_nodes_size (units) > 0 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";

        /* A missing default, minimum or maximum prints as nan; the unit URI is cut to what follows
           its last '#', so one ending in #hz prints hz, and no unit leaves the column blank. The
           three property words each end with a space and share one column. */
        printf ("%u\t%s\t%s\t%.9g\t%.9g\t%.9g\t%s\t%s%s%s\t", p, lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                lilv_node_as_string (name), def ? lilv_node_as_float (def) : NAN, min ? lilv_node_as_float (min) : NAN,
                max ? lilv_node_as_float (max) : NAN, strrchr (unit, '#') ? strrchr (unit, '#') + 1 : unit,
                hasProperty (plugin, port, world, LV2_CORE__integer) ? "integer " : "",
                hasProperty (plugin, port, world, LV2_CORE__enumeration) ? "enumeration " : "",
                hasProperty (plugin, port, world, LV2_CORE__toggled) ? "toggled " : "");

        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);

        if (points != NULL)
        {
            /* At most 256 scale points are taken; any beyond that are left out of the listing. */
            const LilvScalePoint* sorted[256];
            unsigned count = 0;

            LILV_FOREACH (scale_points, i, points)
                if (count < 256)
                    sorted[count++] = lilv_scale_points_get (points, i);

            /* Sorted by numeric value so the listing does not depend on the order lilv returns
               them in; qsort is not stable, so equal values keep no set order. */
            qsort (sorted, count, sizeof (sorted[0]), byValue);

            for (unsigned i = 0; i < count; ++i)
                printf ("%s%g=%s", i ? ";" : "", lilv_node_as_float (lilv_scale_point_get_value (sorted[i])),
                        lilv_node_as_string (lilv_scale_point_get_label (sorted[i])));

            lilv_scale_points_free (points);
        }

        printf ("\n");
        lilv_nodes_free (units);
        lilv_node_free (name);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }

    lilv_node_free (unitNode);
}

int main (int argc, char** argv)
{
    /* Every field starts empty; outPath NULL means the check mode, not a render. */
    Render render = { NULL, 0.0, 0.0f, 0, { 0 }, 0, { NULL }, { 0 }, 0, { 0 }, { 0 } };

    /* The --ports form is exactly three arguments; its branch below is empty so it is neither read
       as a render nor rejected by the usage check. */
    const int listPorts = argc == 3 && strcmp (argv[2], "--ports") == 0;

    if (listPorts)
    {
    }
    else if (argc >= 5 && strcmp (argv[2], "--render") == 0)
    {
        render.outPath = argv[3];
        render.seconds = atof (argv[4]);

        /* Options are read in pairs, flag then value; a flag left without a value at the end is
           skipped by the loop condition. */
        for (int a = 5; a + 1 < argc; a += 2)
        {
            char* value = strchr (argv[a + 1], '=');

            /* An unknown flag, a --set or --tempo value without '=', or a list already at
               maxListed entries ends in fail. */
            if (strcmp (argv[a], "--dc") == 0)
                render.dc = (float) atof (argv[a + 1]);
            else if (strcmp (argv[a], "--impulse") == 0 && render.numImpulses < maxListed)
                render.impulses[render.numImpulses++] = atof (argv[a + 1]);
            else if (strcmp (argv[a], "--set") == 0 && value != NULL && render.numSets < maxListed)
            {
                *value = 0;
                /* The terminator written over '=' splits the argument in place: --set Gain=0.5
                   leaves the symbol Gain in argv and reads 0.5 after it. */
                render.setSymbols[render.numSets] = argv[a + 1];
                render.setValues[render.numSets++] = (float) atof (value + 1);
            }
            else if (strcmp (argv[a], "--tempo") == 0 && value != NULL && render.numTempos < maxListed)
            {
                *value = 0;
                render.tempoTimes[render.numTempos] = atof (argv[a + 1]);
                render.tempos[render.numTempos++] = atof (value + 1);
            }
            else
                fail ("cannot read the argument %s %s", argv[a], argv[a + 1]);
        }
    }
    else if (argc != 2)
    {
        fprintf (stderr, "usage: LilvHost PLUGIN-URI (the bundle's folder on LV2_PATH) [--render OUT SECONDS ...]\n");
        return 2;
    }

    const char* pluginUri = argv[1];

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    LilvNode* uriNode = lilv_new_uri (world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);

    if (plugin == NULL)
        fail ("no plug-in <%s> on LV2_PATH=%s", pluginUri, getenv ("LV2_PATH") ? getenv ("LV2_PATH") : "(unset)");

    if (! lilv_plugin_verify (plugin))
        fail ("<%s> does not verify (a port or its data is missing)", pluginUri);

    if (listPorts)
    {
        /* The listing needs no instance, so this mode frees the world and returns before any
           features or buffers are made. */
        printControlPorts (world, plugin);
        lilv_node_free (uriNode);
        lilv_world_free (world);
        return 0;
    }

    UridTable table = { NULL, 0 };
    LV2_URID_Map map = { &table, mapUri };
    LV2_URID_Unmap unmap = { &table, unmapUri };

    /* Mapped through the same table the plug-in uses via the map feature, so these types get URIDs
       1 to 4 and the plug-in sees the same numbers. */
    const LV2_URID atomInt = mapUri (&table, LV2_ATOM__Int);
    const LV2_URID atomFloat = mapUri (&table, LV2_ATOM__Float);
    const LV2_URID sequenceType = mapUri (&table, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri (&table, LV2_ATOM__Chunk);

    const int32_t minBlock = 1;
    const int32_t maxBlock = blockLength;
    const int32_t nominalBlock = blockLength;
    const int32_t sequenceSize = atomBufferBytes;
    const float rate = (float) sampleRate;

    /* Each option points at one of the constants above, which must outlive the instance; the last
       entry, with key 0 and no value, ends the list. */
    const LV2_Options_Option options[] =
    {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL }
    };

    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature unmapFeature = { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    /* NULL-terminated, as lilv_plugin_instantiate and the feature check below both expect. */
    const LV2_Feature* const features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };

    /* A host refuses a plug-in that requires a feature it does not offer. */
    LilvNodes* required = lilv_plugin_get_required_features (plugin);

    /* Each required URI is compared with every offered feature's URI; one that matches none ends
       the run before instantiation. */
    LILV_FOREACH (nodes, i, required)
    {
        const char* uri = lilv_node_as_uri (lilv_nodes_get (required, i));
        int offered = 0;

        for (const LV2_Feature* const* f = features; *f != NULL; ++f)
            offered |= strcmp ((*f)->URI, uri) == 0;

        if (! offered)
            fail ("the plug-in requires <%s>, which this host does not offer", uri);
    }

    lilv_nodes_free (required);

    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    Port* ports = calloc (portCount, sizeof (Port));
    float* defaults = calloc (portCount, sizeof (float));
    LilvNode* minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
    LilvNode* timePosition = lilv_new_uri (world, LV2_TIME__Position);

    if (ports == NULL || defaults == NULL)
        fail ("out of memory for %u ports", portCount);

    /* Fills only the defaults, per port index; a port without a default comes back as NaN, which
       the control setup below turns into 0. */
    lilv_plugin_get_port_ranges_float (plugin, NULL, NULL, defaults);

    uint32_t audioIns = 0, audioOuts = 0, atomIns = 0, atomOuts = 0, controls = 0;

    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index (plugin, p);
        const char* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lilvPort));
        Port* port = &ports[p];

        port->isInput = portIs (plugin, lilvPort, world, LV2_CORE__InputPort);

        if (! port->isInput && ! portIs (plugin, lilvPort, world, LV2_CORE__OutputPort))
            fail ("port %u (%s) is neither an input nor an output", p, symbol);

        if (portIs (plugin, lilvPort, world, LV2_CORE__AudioPort))
        {
            port->kind = audioPort;
            /* Buffers hold a full blockLength even when a render's last block is shorter. */
            port->audio = calloc (blockLength, sizeof (float));
            *(port->isInput ? &audioIns : &audioOuts) += 1;
        }
        else if (portIs (plugin, lilvPort, world, LV2_CORE__ControlPort))
        {
            port->kind = controlPort;
            /* A control starts at its default, or 0 without one; a --set naming an input with this
               symbol then replaces it, the last matching --set winning. */
            port->control = isnan (defaults[p]) ? 0.0f : defaults[p];
            ++controls;

            for (int i = 0; i < render.numSets; ++i)
                if (port->isInput && strcmp (render.setSymbols[i], symbol) == 0)
                    port->control = render.setValues[i];
        }
        else if (portIs (plugin, lilvPort, world, LV2_ATOM__AtomPort))
        {
            port->kind = atomPort;
            port->atomCapacity = atomBufferBytes;
            port->takesPosition = port->isInput && lilv_port_supports_event (plugin, lilvPort, timePosition);

            /* A port that asks for more room than the host's default gets it. */
            LilvNodes* sizes = lilv_port_get_value (plugin, lilvPort, minimumSize);

            if (sizes != NULL && lilv_nodes_size (sizes) > 0 && lilv_node_is_int (lilv_nodes_get_first (sizes)))
            {
                const int wanted = lilv_node_as_int (lilv_nodes_get_first (sizes));

                /* The larger of the host's default and the port's resize-port:minimumSize wins; a
                   smaller or non-integer request is ignored. */
                if (wanted > (int) port->atomCapacity)
                    port->atomCapacity = (uint32_t) wanted;
            }

            lilv_nodes_free (sizes);

            /* 64-bit words keep the sequence's events aligned as LV2 requires. */
            port->atom = calloc ((port->atomCapacity + 7) / 8, 8);
            *(port->isInput ? &atomIns : &atomOuts) += 1;
        }
        else
        {
            fail ("port %u (%s) is of a kind this host does not connect", p, symbol);
        }

        if (port->kind == audioPort && port->audio == NULL)
            fail ("out of memory for port %u", p);

        if (port->kind == atomPort && port->atom == NULL)
            fail ("out of memory for port %u", p);
    }

    lilv_node_free (minimumSize);
    lilv_node_free (timePosition);
    free (defaults);

    /* Checked after the port loop so that a --set whose symbol names no port is reported instead
       of being silently ignored. */
    for (int i = 0; i < render.numSets; ++i)
    {
        LilvNode* symbol = lilv_new_string (world, render.setSymbols[i]);
        const int found = lilv_plugin_get_port_by_symbol (plugin, symbol) != NULL;
        lilv_node_free (symbol);

        if (! found)
            fail ("the plug-in has no port %s", render.setSymbols[i]);
    }

    printf ("LilvHost: <%s>: %u audio in, %u audio out, %u atom in, %u atom out, %u control\n",
            pluginUri, audioIns, audioOuts, atomIns, atomOuts, controls);

    /* A plug-in without both audio directions fails here in every mode, before it is instantiated. */
    if (audioIns == 0 || audioOuts == 0)
        fail ("an effect needs audio inputs and outputs");

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == NULL)
        fail ("lilv_plugin_instantiate returned nothing for <%s>", pluginUri);

    for (uint32_t p = 0; p < portCount; ++p)
    {
        Port* port = &ports[p];
        /* Each port is connected to the buffer its kind uses; control ports get the address of
           their value inside the ports array. */
        void* data = port->kind == audioPort ? (void*) port->audio
                   : port->kind == atomPort  ? (void*) port->atom
                                              : (void*) &port->control;
        lilv_instance_connect_port (instance, p, data);
    }

    /* Activated once; the render and the check loop both run this instance, and it is deactivated
       only after them. */
    lilv_instance_activate (instance);

    if (render.outPath != NULL)
    {
        FILE* out = fopen (render.outPath, "wb");

        if (out == NULL)
            fail ("cannot write %s", render.outPath);

        /* Frames to render, truncated: 1.5 s gives 72000, which is 140 full blocks of 512 and a
           last block of 320. */
        const uint64_t total = (uint64_t) (render.seconds * sampleRate);
        int positionPorts = 0;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);

        for (uint64_t start = 0; start < total; start += blockLength)
        {
            const uint32_t length = (uint32_t) (total - start < blockLength ? total - start : blockLength);

            for (uint32_t p = 0; p < portCount; ++p)
            {
                Port* port = &ports[p];

                if (port->kind == audioPort && port->isInput)
                {
                    /* Every input is refilled each block, which also clears the previous block's
                       impulses. */
                    for (uint32_t i = 0; i < blockLength; ++i)
                        port->audio[i] = render.dc;

                    for (int i = 0; i < render.numImpulses; ++i)
                    {
                        /* An impulse lands in the block that holds its frame: 0.5 s is frame
                           24000, in the block starting at 23552, at offset 448. Impulses at the
                           same frame add up, and every audio input gets the same signal. */
                        const uint64_t at = (uint64_t) (render.impulses[i] * sampleRate);

                        if (at >= start && at < start + length)
                            port->audio[at - start] += 1.0f;
                    }
                }

                if (port->kind != atomPort)
                    continue;

                /* Every atom port is reset before each run, so inputs carry no stale events and
                   outputs offer their full capacity again. */
                resetAtomPort (port, sequenceType, chunkType);

                if (! port->takesPosition)
                    continue;

                /* The transport as hosts send it: only where the tempo starts or changes. */
                lv2_atom_forge_set_buffer (&forge, (uint8_t*) port->atom, port->atomCapacity);
                LV2_Atom_Forge_Frame sequence;
                /* Unit 0, so event times in this sequence are frames. */
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);

                for (int i = 0; i < render.numTempos; ++i)
                {
                    const uint64_t at = (uint64_t) (render.tempoTimes[i] * sampleRate);

                    /* Only tempo changes whose frame falls in this block are sent; a block without
                       one carries an empty sequence. */
                    if (at < start || at >= start + length)
                        continue;

                    /* Beats assume the given tempo held from time 0: 3 s at 90 BPM is 4.5 beats,
                       which gives bar 1 (whole bars of 4 beats) and barBeat 0.5. */
                    const double beats = render.tempoTimes[i] * render.tempos[i] / 60.0;
                    LV2_Atom_Forge_Frame object;
                    /* The event's time is its offset inside the block, while the time:frame value
                       written next is the absolute frame. */
                    lv2_atom_forge_frame_time (&forge, (int64_t) (at - start));
                    /* These URIs are mapped on their first use here; later blocks find them by
                       search and get the same URIDs. */
                    lv2_atom_forge_object (&forge, &object, 0, mapUri (&table, LV2_TIME__Position));
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__frame));
                    lv2_atom_forge_long (&forge, (int64_t) at);
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__speed));
                    lv2_atom_forge_float (&forge, 1.0f);
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__bar));
                    lv2_atom_forge_long (&forge, (int64_t) (beats / 4.0));
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__barBeat));
                    lv2_atom_forge_float (&forge, (float) fmod (beats, 4.0));
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__beatUnit));
                    lv2_atom_forge_int (&forge, 4);
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__beatsPerBar));
                    lv2_atom_forge_float (&forge, 4.0f);
                    lv2_atom_forge_key (&forge, mapUri (&table, LV2_TIME__beatsPerMinute));
                    lv2_atom_forge_float (&forge, (float) render.tempos[i]);
                    lv2_atom_forge_pop (&forge, &object);
                    /* Counts events sent, summed over all position ports, not the ports
                       themselves. */
                    ++positionPorts;
                }

                /* Closing the sequence sets its size to cover the events written. */
                lv2_atom_forge_pop (&forge, &sequence);
            }

            /* length is short only in the last block, so the plug-in runs for exactly the frames
               still to render. */
            lilv_instance_run (instance, length);

            for (uint32_t p = 0; p < portCount; ++p)
            {
                /* Only the first audio output is written, length frames as raw floats in the
                   machine's byte order; the break skips any other outputs. */
                if (ports[p].kind == audioPort && ! ports[p].isInput)
                {
                    if (fwrite (ports[p].audio, sizeof (float), length, out) != length)
                        fail ("cannot write %s", render.outPath);

                    break;
                }
            }
        }

        fclose (out);
        printf ("LilvHost: rendered %.3f s into %s; %d positions sent\n", render.seconds, render.outPath, positionPorts);

        /* Tempos were given but not one position event was sent. */
        if (render.numTempos > 0 && positionPorts == 0)
            fail ("no input takes time:Position");
    }

    const double pi = 3.14159265358979323846;
    double peak = 0.0;
    uint64_t sample = 0;

    /* The check loop runs only when no render was asked for: 8 blocks of 512, 4096 frames in all. */
    for (int block = 0; render.outPath == NULL && block < blocksToRun; ++block)
    {
        for (uint32_t i = 0; i < blockLength; ++i, ++sample)
        {
            /* A 440 Hz sine at half scale, its phase carried across blocks by sample. Each input
               gets it and each output is zeroed first, so a plug-in that writes nothing leaves
               peak at 0. */
            const float value = (float) (0.5 * sin (2.0 * pi * 440.0 * (double) sample / sampleRate));

            for (uint32_t p = 0; p < portCount; ++p)
                if (ports[p].kind == audioPort)
                    ports[p].audio[i] = ports[p].isInput ? value : 0.0f;
        }

        for (uint32_t p = 0; p < portCount; ++p)
            if (ports[p].kind == atomPort)
                resetAtomPort (&ports[p], sequenceType, chunkType);

        lilv_instance_run (instance, blockLength);

        for (uint32_t p = 0; p < portCount; ++p)
        {
            const Port* port = &ports[p];

            if (port->kind == audioPort && ! port->isInput)
            {
                for (uint32_t i = 0; i < blockLength; ++i)
                {
                    if (! isfinite (port->audio[i]))
                        fail ("block %d: output port %u sample %u is not finite", block, p, i);

                    /* peak is the largest absolute sample over all outputs and blocks. */
                    peak = fmax (peak, fabs ((double) port->audio[i]));
                }
            }

            if (port->kind == atomPort && ! port->isInput)
            {
                /* After a run an output must hold a sequence, or still the chunk it was offered. */
                if (port->atom->atom.type != sequenceType && port->atom->atom.type != chunkType)
                    fail ("block %d: output atom port %u holds type %u, not a sequence", block, p, port->atom->atom.type);

                /* The size the plug-in claims must fit the buffer less the header, the same limit
                   it was offered. */
                if (port->atom->atom.size > port->atomCapacity - sizeof (LV2_Atom))
                    fail ("block %d: output atom port %u claims %u bytes, past its buffer", block, p, port->atom->atom.size);
            }
        }
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    if (render.outPath == NULL)
    {
        printf ("LilvHost: %d blocks of %d samples at %d Hz, output peak %.4f\n", blocksToRun, blockLength, sampleRate, peak);

        /* Any nonzero output sample passes; only output that stays silent throughout fails. */
        if (peak == 0.0)
            fail ("the output is silent: the dry signal did not come through");
    }

    for (uint32_t p = 0; p < portCount; ++p)
    {
        /* Ports of other kinds left these pointers NULL from calloc, and free does nothing with
           NULL. */
        free (ports[p].audio);
        free (ports[p].atom);
    }

    free (ports);

    /* Each URI was copied in mapUri, so the copies are freed before the list itself. */
    for (uint32_t i = 0; i < table.count; ++i)
        free (table.uris[i]);

    free (table.uris);
    lilv_node_free (uriNode);
    lilv_world_free (world);

    printf ("LilvHost: PASS\n");
    return 0;
}
