/*
 * Supplies the demo fleet's geography from one fixed table of real places: which cities lie near
 * each other, which one is closest to a position, and texts for places and roads. A city is known
 * everywhere by its index in that table, and neighbours, nearestCity and the road functions all
 * speak in these indices. The table and the neighbour lists are built once on first use and never
 * change afterwards, so the references handed out stay valid. Road names are picked by arithmetic
 * on the indices, not by geography, so the same input gives the same name each time.
 */
#include "simulation/cities.h"

#include <algorithm>
#include <cmath>

namespace simgeo {

// The position in this list is the city's index. Inserting or reordering rows shifts the indices
// and with them the road names chosen below; appending leaves existing indices as they are. The
// names are UTF-8 bytes and need QString::fromUtf8.
const QList<SimCity> &cities()
{
    static const QList<SimCity> list = {
        {"北京市东城区", 116.4160, 39.9288, 0},
        {"北京市海淀区", 116.2980, 39.9593, 0},
        {"北京市朝阳区", 116.4434, 39.9215, 0},
        {"北京市大兴区", 116.3416, 39.7269, 0},
        {"北京市顺义区", 116.6546, 40.1302, 0},
        {"天津市和平区", 117.2031, 39.1172, 0},
        {"天津市滨海新区", 117.7100, 39.0032, 0},
        {"河北省石家庄市长安区", 114.5390, 38.0368, 0},
        {"河北省保定市竞秀区", 115.4645, 38.8738, 0},
        {"河北省唐山市路北区", 118.1802, 39.6304, 0},
        {"河北省廊坊市广阳区", 116.7131, 39.5235, 0},
        {"河北省沧州市运河区", 116.8387, 38.3045, 0},
        {"河北省张家口市桥东区", 114.8943, 40.7885, 0},
        {"河北省承德市双桥区", 117.9634, 40.9516, 0},
        {"山西省太原市小店区", 112.5652, 37.7363, 0},
        {"山东省济南市历下区", 117.0768, 36.6665, 0},
        {"山东省德州市德城区", 116.3594, 37.4361, 0},
        {"辽宁省沈阳市和平区", 123.4060, 41.7897, 0},
        {"辽宁省大连市中山区", 121.6440, 38.9187, 0},
        {"辽宁省锦州市古塔区", 121.1270, 41.0950, 0},
        {"内蒙古自治区呼和浩特市新城区", 111.6653, 40.8583, 0},
        {"上海市黄浦区", 121.4842, 31.2316, 1},
        {"上海市浦东新区", 121.5447, 31.2220, 1},
        {"上海市嘉定区", 121.2655, 31.3750, 1},
        {"上海市松江区", 121.2277, 31.0322, 1},
        {"江苏省南京市玄武区", 118.7978, 32.0487, 1},
        {"江苏省苏州市姑苏区", 120.6195, 31.3114, 1},
        {"江苏省无锡市梁溪区", 120.3017, 31.5660, 1},
        {"江苏省常州市天宁区", 119.9741, 31.7790, 1},
        {"江苏省南通市崇川区", 120.8665, 32.0116, 1},
        {"江苏省镇江市京口区", 119.4550, 32.2044, 1},
        {"浙江省杭州市上城区", 120.1697, 30.2424, 1},
        {"浙江省宁波市海曙区", 121.5506, 29.8747, 1},
        {"浙江省嘉兴市南湖区", 120.7551, 30.7470, 1},
        {"浙江省湖州市吴兴区", 120.0930, 30.8940, 1},
        {"浙江省绍兴市越城区", 120.5824, 29.9894, 1},
        {"安徽省合肥市庐阳区", 117.2648, 31.8786, 1},
        {"安徽省芜湖市镜湖区", 118.3763, 31.3400, 1},
        {"广东省广州市越秀区", 113.2669, 23.1290, 2},
        {"广东省广州市白云区", 113.2730, 23.1580, 2},
        {"广东省深圳市福田区", 114.0552, 22.5213, 2},
        {"广东省深圳市宝安区", 113.8836, 22.5550, 2},
        {"广东省东莞市莞城街道", 113.7518, 23.0205, 2},
        {"广东省佛山市禅城区", 113.1224, 23.0090, 2},
        {"广东省惠州市惠城区", 114.4161, 23.1115, 2},
        {"广东省中山市石岐街道", 113.3825, 22.5211, 2},
        {"广东省珠海市香洲区", 113.5767, 22.2707, 2},
        {"广东省江门市蓬江区", 113.0781, 22.5789, 2},
        {"广东省清远市清城区", 113.0560, 23.6820, 2},
        {"广东省肇庆市端州区", 112.4651, 23.0472, 2},
        {"福建省厦门市思明区", 118.0824, 24.4454, 2},
        {"福建省福州市鼓楼区", 119.2965, 26.0742, 2},
        {"湖北省武汉市江岸区", 114.3095, 30.5984, 3},
        {"湖南省长沙市芙蓉区", 112.9880, 28.1932, 3},
        {"河南省郑州市金水区", 113.6866, 34.7725, 3},
        {"河南省洛阳市西工区", 112.4370, 34.6597, 3},
        {"陕西省西安市新城区", 108.9601, 34.2658, 3},
        {"重庆市渝中区", 106.5686, 29.5527, 3},
        {"四川省成都市锦江区", 104.0807, 30.6570, 3},
        {"贵州省贵阳市南明区", 106.7136, 26.5679, 3},
        {"云南省昆明市五华区", 102.7064, 25.0434, 3},
        {"江西省南昌市东湖区", 115.8990, 28.6855, 3},
        {"甘肃省兰州市城关区", 103.8343, 36.0611, 3},
    };
    return list;
}

double distanceKm(double lon1, double lat1, double lon2, double lat2)
{
    constexpr double degToRad = 3.14159265358979323846 / 180.0;
    const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) * 0.5 * degToRad) * 111.32;
    const double dy = (lat2 - lat1) * 110.57;
    return std::sqrt(dx * dx + dy * dy);
}

const QList<int> &neighbours(int city)
{
    // Compares each city with all others, which is why the result is kept in a static. Row i of
    // the table belongs to city i of cities().
    static const QList<QList<int>> table = [] {
        const auto &list = cities();
        QList<QList<int>> result(list.size());
        for (int i = 0; i < list.size(); ++i) {
            QList<QPair<double, int>> near;
            for (int j = 0; j < list.size(); ++j) {
                if (i == j)
                    continue;
                const double d = distanceKm(list[i].lon, list[i].lat, list[j].lon, list[j].lat);
                // A city with nobody within 350 km gets an empty row, so callers must be ready for
                // an empty list.
                if (d <= 350.0)
                    near.append({d, j});
            }
            // Pairs sort by distance first and by index on a tie, so the order is fully
            // determined.
            std::sort(near.begin(), near.end());
            for (const auto &n : near)
                result[i].append(n.second);
        }
        return result;
    }();
    // An index out of range gets this shared empty list. It is static because the function returns
    // a reference, which must outlive the call.
    static const QList<int> none;
    return city >= 0 && city < table.size() ? table[city] : none;
}

// Scans the whole list. The strict comparison keeps the lower index on a tie, and there is no
// distance limit, so a point far from every city still gets one.
int nearestCity(double lon, double lat, double *distance)
{
    const auto &list = cities();
    int best = 0;
    double bestKm = 1e18;
    for (int i = 0; i < list.size(); ++i) {
        const double d = distanceKm(lon, lat, list[i].lon, list[i].lat);
        if (d < bestKm) {
            bestKm = d;
            best = i;
        }
    }
    if (distance)
        *distance = bestKm;
    return best;
}

QString placeText(double lon, double lat)
{
    double km = 0;
    const int city = nearestCity(lon, lat, &km);
    const QString name = QString::fromUtf8(cities()[city].name);
    // Below this limit the rounded figure could read 0.0, as it would for 0.04 km. A distance of
    // 1.24 km gives the name followed by 附近1.2公里.
    if (km < 0.1)
        return name;
    return name + QStringLiteral("附近") + QString::number(km, 'f', 1) + QStringLiteral("公里");
}

QString expressway(int cityA, int cityB)
{
    static const char *const roads[] = {
        "G4京港澳高速",
        "G1京哈高速",
        "G2京沪高速",
        "G3京台高速",
        "G15沈海高速",
        "G25长深高速",
        "G45大广高速",
        "G60沪昆高速",
        "G42沪蓉高速",
        "G50沪渝高速",
        "G30连霍高速",
        "G20青银高速",
        "G18荣乌高速",
        "G94珠三角环线高速",
        "G107国道",
        "G105国道",
        "G205国道",
        "G312国道",
    };
    constexpr int count = int(sizeof(roads) / sizeof(roads[0]));
    // Ordering the pair first gives a trip and its return the same road. Cities 0 and 1 in either
    // order give 0 * 31 + 1 * 17 = 17, and 17 % 18 picks the last entry, G312国道. Both indices must
    // be non-negative, or the remainder could be negative.
    const int a = std::min(cityA, cityB);
    const int b = std::max(cityA, cityB);
    return QString::fromUtf8(roads[(a * 31 + b * 17) % count]);
}

QString cityRoad(int city, int salt)
{
    static const char *const roads[] = {
        "人民路",
        "解放路",
        "中山路",
        "建设大道",
        "和平路",
        "胜利路",
        "新华路",
        "文化路",
        "长安街",
        "建国路",
        "滨江大道",
        "环城东路",
        "环城西路",
        "工业大道",
        "迎宾大道",
        "世纪大道",
    };
    constexpr int count = int(sizeof(roads) / sizeof(roads[0]));
    // abs keeps the array index from going negative when the salt is. City 3 with salt 2 gives 23
    // % 16 = 7, which is 文化路; another salt gives the same city other roads.
    return QString::fromUtf8(roads[std::abs(city * 7 + salt) % count]);
}

} // namespace simgeo
